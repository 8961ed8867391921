/*
 * Checks which settings PreferenceFile::read() gives for a file that is missing, damaged or
 * readable again. A missing file gives an empty map, so that the defaults apply. A damaged one
 * gives the values last read from that path, or no value if there are none, and says so in the
 * trace. Those values outlast the single call, so each kind of damage gets a TempRoot of its own.
 */
#include "PreferenceFile.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One way to spoil a file: the name goes into the failure messages, and apply() is called with the
// path of a file that already exists.
struct Damage {
    const char* name;
    std::function<void(const QString&)> apply;
};

// A preference file that is there but cannot be read, as a crash, a full disk or a mistake
// leaves it.
const QList<Damage>& damages() {
    static const QList<Damage> list = {
        {"cut short",
         [](const QString& path) { writeBytes(path, "<?xml version=\"1.0\"?><plist><dict><key>SK"); }},
        {"emptied", [](const QString& path) { writeBytes(path, QByteArray()); }},
        {"huge",
         [](const QString& path) {
             // Lengthens the file to one byte more than the limit without writing that much data.
             // truncate() does not create a file, so one must be there already.
             ASSERT_EQ(truncate(QFile::encodeName(path).constData(), PropertyList::largestFile + 1), 0);
         }},
        {"not a dictionary",
         [](const QString& path) { ASSERT_TRUE(PropertyList::write(path, QVariantList{1})); }},
        {"a pipe",
         [](const QString& path) {
             // mkfifo() fails if the path is taken, so the file has to go first. Opening a pipe
             // for reading can block until a writer comes, so a plain open could hang here.
             QFile::remove(path);
             ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }},
    };
    return list;
}

const QVariantMap kSafeSettings{{"SKeyL", true},
                                {"User specified Exclusion", QVariantMap{{"/home/a/secret", true}}}};

TEST(PreferenceFile, ADamagedFileNeverMeansTheDefaults) {
    for (const Damage& damage : damages()) {
        TempRoot root;
        const QString path = root.path("Preferences.plist");
        // Gives the damage a file to work on. It is not read before the damage, so no earlier
        // values exist for this path.
        ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"placeholder", 1}}));
        damage.apply(path);
        TraceCapture trace;
        EXPECT_EQ(PreferenceFile::read(path), std::nullopt) << damage.name << ": nothing was read before";
        EXPECT_TRUE(trace.contains("none was read before: " + path)) << damage.name;
    }
}

TEST(PreferenceFile, ADamagedFileKeepsTheValuesLastReadFromIt) {
    for (const Damage& damage : damages()) {
        TempRoot root;
        const QString path = root.path("Preferences.plist");
        ASSERT_TRUE(PropertyList::write(path, kSafeSettings));
        // This read is what supplies the values to fall back on. Without it, the read after the
        // damage would have nothing to give.
        ASSERT_EQ(PreferenceFile::read(path), kSafeSettings) << damage.name;
        damage.apply(path);
        TraceCapture trace;
        EXPECT_EQ(PreferenceFile::read(path), kSafeSettings) << damage.name;
        EXPECT_TRUE(trace.contains("the values last read from it stay in force: " + path)) << damage.name;

        // Clears away whatever the damage left, the pipe included, before a good file is written.
        // Its content differs from kSafeSettings, so an answer still taken from the old values
        // would show.
        QFile::remove(path);
        ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"SKeyL", false}}));
        EXPECT_EQ(PreferenceFile::read(path), (QVariantMap{{"SKeyL", false}}))
            << damage.name << ": a file that reads again is what counts";
    }
}

TEST(PreferenceFile, AMissingFileMeansTheDefaults) {
    TempRoot root;
    TraceCapture trace;
    EXPECT_EQ(PreferenceFile::read(root.path("missing.plist")), QVariantMap());
    EXPECT_TRUE(trace.lines().isEmpty());
}

} // namespace
