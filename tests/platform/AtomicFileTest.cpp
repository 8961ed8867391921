/*
 * Checks on real files what AtomicFile promises about replacing a file, setting one aside and
 * running out of room. Each case works in a TempRoot of its own, puts files, links or pipes there,
 * calls AtomicFile, and then reads contents, modes and folder listings back with the small helpers
 * instead of relying on the return value alone. The listings matter as much as the contents, since
 * they show that no temporary file stays behind. The thread's sync setting and the DiskFlusher
 * outlive a case, so the case that uses them puts the setting back and waits for the flushes.
 */
#include "AtomicFile.h"
#include "DiskFlusher.h"
#include "SmallDisk.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT returns only from this helper; the calling case records the failure and goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // The marker tells a file that cannot be opened from an empty one, so a missing file never
    // compares equal to the contents expected.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path) {
    struct stat status {};
    // lstat reports a link as a link, which the checks with S_ISLNK need. A missing path gives 0,
    // which matches neither a file type nor the mode 0600.
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode;
}

// A destination that must not be replaced, made by the case, and how to check afterwards that
// it and what it points at are as they were.
struct Destination {
    const char* name;
    // Runs before the write, with the folders "home" and "state" already there, and puts something
    // other than a regular file at the path.
    std::function<void(const TempRoot&, const QString&)> make;
    // Runs after the refused write with the same root and path.
    std::function<void(const TempRoot&, const QString&)> check;
};

TEST(AtomicFile, RefusesEveryDestinationThatIsNotARegularFileAndLeavesItAsItIs) {
    // Only names the file: the first case creates it, while the second leaves it absent so that
    // its link dangles.
    const auto userFile = [](const TempRoot& root) { return root.path("home/notes.txt"); };
    const QList<Destination> cases = {
        {"link to another file of the user's",
         [&](const TempRoot& root, const QString& path) {
             writeBytes(userFile(root), "the user's own notes");
             ASSERT_TRUE(QFile::link(userFile(root), path));
         },
         [&](const TempRoot& root, const QString& path) {
             // A write through the link would show here as changed notes, and one that replaced
             // the link would show in the next line as a lost target.
             EXPECT_EQ(bytesOf(userFile(root)), "the user's own notes");
             EXPECT_EQ(QFileInfo(path).symLinkTarget(), userFile(root));
         }},
        {"link to nothing",
         [&](const TempRoot& root, const QString& path) { ASSERT_TRUE(QFile::link(userFile(root), path)); },
         [&](const TempRoot& root, const QString& path) {
             EXPECT_FALSE(QFileInfo::exists(userFile(root))) << "nothing is made where the link points";
             EXPECT_TRUE(S_ISLNK(modeOf(path)));
         }},
        {"link to a folder",
         [&](const TempRoot& root, const QString& path) {
             ASSERT_TRUE(QFile::link(root.path("home"), path));
         },
         [&](const TempRoot& root, const QString& path) {
             // A temporary file put in the folder the link leads to would turn up in this listing.
             EXPECT_EQ(
                 QDir(root.path("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{});
             EXPECT_TRUE(S_ISLNK(modeOf(path)));
         }},
        {"folder", [](const TempRoot&, const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
         [](const TempRoot&, const QString& path) { EXPECT_TRUE(S_ISDIR(modeOf(path))); }},
        {"pipe",
         [](const TempRoot&, const QString& path) {
             // Opening a pipe for writing alone blocks while nobody reads it, so a write that did
             // so would hang the test instead of failing it.
             ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         [](const TempRoot&, const QString& path) { EXPECT_TRUE(S_ISFIFO(modeOf(path))); }},
    };
    for (const Destination& destination : cases) {
        // A new root for each case keeps one destination's leftovers out of the next one's
        // listing.
        TempRoot root;
        ASSERT_TRUE(QDir().mkpath(root.path("home")));
        ASSERT_TRUE(QDir().mkpath(root.path("state")));
        const QString path = root.path("state/SchedulerState.txt");
        destination.make(root, path);
        TraceCapture trace;
        QString error;
        EXPECT_FALSE(AtomicFile::write(path, "1", &error)) << destination.name;
        EXPECT_TRUE(error.contains(path)) << destination.name;
        EXPECT_TRUE(trace.contains("Refused to write " + path)) << destination.name;
        destination.check(root, path);
        // QDir::System is needed for the pipe and the dangling link, which the listing would
        // otherwise leave out.
        EXPECT_EQ(QDir(root.path("state"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)
                      .join(", ")
                      .toStdString(),
                  "SchedulerState.txt")
            << destination.name << ": no temporary file is left";
    }
}

// Written to the disk or not, the new file takes the old one's place whole, and only it is left.
TEST(AtomicFile, ReplacesARegularFileWithANewOneOfTheOwnerAlone) {
    for (const AtomicFile::Sync sync :
         {AtomicFile::Sync::ToDisk, AtomicFile::Sync::Behind, AtomicFile::Sync::Not}) {
        TempRoot root;
        const QString path = root.path("state.txt");
        writeBytes(path, "old");
        // The old file starts as 0604, so the 0600 found below shows that the new file does not
        // take over the old mode.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        ASSERT_TRUE(AtomicFile::write(path, "new", nullptr, sync));
        EXPECT_EQ(bytesOf(path), "new");
        EXPECT_EQ(modeOf(path) & 07777, 0600u);
        // Empty contents are a valid write, and a destination that does not exist yet gets the
        // same mode as a replaced one.
        ASSERT_TRUE(AtomicFile::write(root.path("fresh.txt"), QByteArray(), nullptr, sync));
        EXPECT_EQ(modeOf(root.path("fresh.txt")) & 07777, 0600u);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"fresh.txt", "state.txt"}));
        // A missing parent folder is not created; the write fails, also when no error string is
        // asked for.
        EXPECT_FALSE(AtomicFile::write(root.path("no such folder/state.txt"), "x", nullptr, sync));
    }
}

int openDescriptors() {
    // Descriptors of sockets and pipes appear in /proc as links to nothing, which only
    // QDir::System lists. The descriptor that reads the folder may be counted too, but alike in
    // each call, so only differences between two counts mean anything.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// A thread that flushes behind writes without naming a sync; its file is in place at once, the
// thread's later writes of it win, and the files kept open for their flushes are all closed once
// flushed. Other threads still flush before the write returns.
TEST(AtomicFile, AThreadThatFlushesBehindSeesItsWritesInPlaceAtOnce) {
    TempRoot root;
    const QString path = root.path("Preferences.plist");
    ASSERT_EQ(AtomicFile::threadSync(), AtomicFile::Sync::ToDisk);
    // Flushes left over from earlier cases may still hold files open, which would make the first
    // count too high.
    DiskFlusher::instance().waitUntilFlushed();
    const int before = openDescriptors();
    AtomicFile::setThreadSync(AtomicFile::Sync::Behind);
    // Twenty writes of one path in quick succession leave "19" as the last contents; an earlier
    // round that landed late would show as a smaller number.
    for (int round = 0; round < 20; ++round)
        ASSERT_TRUE(AtomicFile::write(path, QByteArray::number(round)));
    // Read before waiting for the flusher, since the contents must be visible without it.
    EXPECT_EQ(bytesOf(path), "19");
    // The setting belongs to a thread: a new one starts with ToDisk while this one is still set to
    // Behind.
    std::thread other([] { EXPECT_EQ(AtomicFile::threadSync(), AtomicFile::Sync::ToDisk); });
    other.join();
    // Later cases may run on this same thread and count on the default, as the assertion at the
    // start of this case does.
    AtomicFile::setThreadSync(AtomicFile::Sync::ToDisk);
    DiskFlusher::instance().waitUntilFlushed();
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences.plist"});
}

TEST(AtomicFile, SetsAFileAsideUnderAFreeNameWithoutReplacingAnother) {
    TempRoot root;
    const QString path = root.path("Requests.plist");
    // With ".damaged" taken, the next name tried is ".damaged.2", and both files must keep their
    // own contents.
    writeBytes(path + ".damaged", "set aside earlier");
    writeBytes(path, "damaged now");
    TraceCapture trace;
    EXPECT_EQ(AtomicFile::setAside(path), path + ".damaged.2");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(bytesOf(path + ".damaged"), "set aside earlier");
    EXPECT_EQ(bytesOf(path + ".damaged.2"), "damaged now");

    // The call above moved the file away, so this one finds nothing: it returns an empty name and
    // leaves a trace.
    EXPECT_EQ(AtomicFile::setAside(path), QString()) << "nothing there to set aside";
    EXPECT_TRUE(trace.contains(path + " could not be set aside"));

    // The link leads to a file that exists, so the refusal is due to the link itself and not to a
    // missing target.
    ASSERT_TRUE(QFile::link(path + ".damaged", path));
    EXPECT_EQ(AtomicFile::setAside(path), QString()) << "a link is not moved";
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), path + ".damaged");
    EXPECT_TRUE(trace.contains(path + " is not set aside: it is a symbolic link"));
}

// On a disk with no room left, a state file still changes where its old contents make room for
// the new ones; where they do not, or nothing was there, nothing changes and the write fails.
TEST(AtomicFile, OnAFullDiskRewritesADestinationInPlaceOnlyWhereItsOldContentsMakeRoom) {
    TempRoot root;
    // One mebibyte is quick to fill. The disk is declared after the root, so it is destroyed
    // first, while the folder it lies in still exists.
    SmallDisk disk(root.path("data"), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    const QString state = root.path("data/SchedulerState.txt");
    const QString status = root.path("data/OperationStatus.plist");
    const QString linked = root.path("data/linked.txt");
    writeBytes(state, "1");
    writeBytes(status, "<dict><key>Schedule</key><string>alice</string></dict>");
    writeBytes(linked, "linked");
    // A hard link, which QFile::link does not make: two names now share one file's contents.
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                     QFile::encodeName(root.path("data/second name.txt")).constData()),
              0);
    // The files have to be written before this, as nothing new fits afterwards.
    ASSERT_TRUE(disk.fill());

    // One byte takes the place of one byte, so no further room is needed.
    EXPECT_TRUE(AtomicFile::write(state, "0"));
    EXPECT_EQ(bytesOf(state), "0");
    EXPECT_EQ(modeOf(state) & 07777, 0600u);
    // The new text is shorter, 7 bytes for 54, and the exact comparison shows that no tail of the
    // old one remains.
    EXPECT_TRUE(AtomicFile::write(status, "<dict/>"));
    EXPECT_EQ(bytesOf(status), "<dict/>");

    QString error;
    // 18 bytes are to replace one. The write must fail before it touches the old contents, so "0"
    // is still read afterwards.
    EXPECT_FALSE(AtomicFile::write(state, "longer than before", &error));
    EXPECT_EQ(bytesOf(state), "0");
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_FALSE(AtomicFile::write(root.path("data/new.txt"), "x"));
    EXPECT_FALSE(QFileInfo::exists(root.path("data/new.txt")));
    // Rewriting in place would also change "second name.txt", so a file with a second hard link is
    // left alone even though "x" would fit.
    EXPECT_FALSE(AtomicFile::write(linked, "x")) << "another name of the file would change too";
    EXPECT_EQ(bytesOf(linked), "linked");
    // The two state files and the two names of the linked file make four of the five; "new.txt" or
    // a temporary file would raise the count.
    EXPECT_EQ(QDir(root.path("data")).entryList(QDir::Files | QDir::Hidden).size(), 5)
        << "no new file is left behind";

    // The same write that failed above now succeeds, which shows that the lack of room was what
    // stopped it.
    disk.giveBack();
    EXPECT_TRUE(AtomicFile::write(state, "longer than before"));
    EXPECT_EQ(bytesOf(state), "longer than before");
}

} // namespace
