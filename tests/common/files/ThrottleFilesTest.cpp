/*
 * Checks how a bandwidth rate is kept in small text files: which value file belongs to an account,
 * where its two companions lie, which texts count as a rate and what reaches the disk. The
 * expected account paths come from the same localized templates the programs use, filled in by
 * configured(), so they follow a change of template. The writing tests put a ThrottleFiles on a
 * path inside a TempRoot and read the raw bytes back, apart from what read() and holds() report.
 */
#include "ThrottleFiles.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Cleans the path after the name is put in, so that a doubled slash or a dot segment in a template
// does not make two spellings of one path compare unequal.
QString configured(const char* key, const QString& user) {
    return QDir::cleanPath(TSLocalizedString(QString::fromLatin1(key)).replace("%@", user));
}

} // namespace

TEST(ThrottleFiles, TheAccountsToolReadsTheOrkaFileOnlyWhenTheAccountIsAnOrkaOne) {
    TempRoot root;
    EXPECT_EQ(ThrottleFiles::orkaValueFile("alice"), configured("BandwidthThrottleFilePathForOrka", "alice"));
    EXPECT_EQ(ThrottleFiles::classicValueFile("alice"),
              configured("SchedulerBandwidthThrottleFilePath", "alice"));
    EXPECT_FALSE(ThrottleFiles::isOrkaAccount("alice"));
    EXPECT_EQ(ThrottleFiles::valueFileOf("alice"), ThrottleFiles::classicValueFile("alice"));
    // This write is the one thing that changes between the two isOrkaAccount() checks, so the
    // details file alone turns the account into an Orka one and moves valueFileOf() to the other
    // file.
    ASSERT_TRUE(PropertyList::write(configured("OrkaUserDetails", "alice"), QVariantMap{{"server", "x"}}));
    EXPECT_TRUE(ThrottleFiles::isOrkaAccount("alice"));
    EXPECT_EQ(ThrottleFiles::valueFileOf("alice"), ThrottleFiles::orkaValueFile("alice"));
    // None of these names can stand for a single folder of a user. They get an empty path, and a
    // ThrottleFiles made on an empty path must refuse to write.
    for (const QString& name : {QString(""), QString(".."), QString("a/b")}) {
        EXPECT_TRUE(ThrottleFiles::valueFileOf(name).isEmpty()) << name.toStdString();
        EXPECT_FALSE(ThrottleFiles(ThrottleFiles::valueFileOf(name)).write("50"));
    }
}

TEST(ThrottleFiles, TheSecondEnginesCopyAndThePauseFileLieBesideTheValueFile) {
    const ThrottleFiles files("/data/alice/Throttle/Orka");
    EXPECT_EQ(files.secondEngineFile(), "/data/alice/Throttle/NVThrottleB.txt");
    EXPECT_EQ(files.pauseFile(), "/data/alice/Throttle/pause.txt");
}

TEST(ThrottleFiles, TheOrkaToolReadsItsShareAndTheClassicOneWhatItLeavesFree) {
    // The flag asks for the Orka reading, which is the stored rate itself. The other reading is
    // 100 minus the rate, so 30 becomes 70 and 0 becomes 100.
    EXPECT_EQ(ThrottleFiles::rateText(30, true), "30");
    EXPECT_EQ(ThrottleFiles::rateText(30, false), "70");
    EXPECT_EQ(ThrottleFiles::rateText(0, false), "100");
    const struct {
        const char* text;
        bool rate;
    } cases[] = {{"0", true},    {"100", true}, {"55", true}, {"-1", false},
                 {"101", false}, {"", false},   {"x", false}};
    for (const auto& test : cases)
        EXPECT_EQ(ThrottleFiles::isRate(test.text), test.rate) << test.text;
}

TEST(ThrottleFiles, BothCopiesAndThePauseFileAreWrittenAsPlainText) {
    TempRoot root;
    const ThrottleFiles files(root.path("alice/Throttle/Orka"));
    EXPECT_EQ(files.read(), std::nullopt);
    EXPECT_FALSE(files.exists());
    EXPECT_FALSE(files.holds("40"));
    ASSERT_TRUE(files.write("40"));
    EXPECT_TRUE(files.exists());
    EXPECT_EQ(bytesOf(files.valueFile()), "40");
    EXPECT_EQ(bytesOf(files.secondEngineFile()), "40");
    EXPECT_EQ(files.read(), "40");
    EXPECT_TRUE(files.holds("40"));
    // The value file still holds 40 and read() would still return it, so holds() has to compare
    // the second copy as well.
    writeBytes(files.secondEngineFile(), "-1");
    EXPECT_FALSE(files.holds("40")) << "a copy out of step is written again";

    ASSERT_TRUE(files.writePause(true));
    EXPECT_EQ(bytesOf(files.pauseFile()), "1");
    ASSERT_TRUE(files.writePause(false));
    EXPECT_EQ(bytesOf(files.pauseFile()), "0");
    // In Qt's permission flags the last two hex digits belong to the group and to others. A clear
    // 0x0077 means that neither has any access to the file or, below, to its folder.
    EXPECT_EQ(QFileInfo(files.valueFile()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(root.path("alice/Throttle")).permissions() & 0x0077, 0);
}

TEST(ThrottleFiles, ADamagedValueFileHoldsNoRate) {
    for (const FileDamage& damage : textFileDamages()) {
        TempRoot root;
        const ThrottleFiles files(root.path("Throttle/Orka"));
        damage.apply(files.valueFile());
        EXPECT_EQ(files.read(), std::nullopt) << damage.name;
        EXPECT_FALSE(files.holds("40")) << damage.name;
    }
}

TEST(ThrottleFiles, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("notes.txt");
    writeBytes(target, "the user's notes");
    const ThrottleFiles files(root.path("Throttle/Orka"));
    // The folder has to be there before a link can be made in it. The pause write must then fail,
    // neither following the link nor replacing it.
    QDir().mkpath(root.path("Throttle"));
    ASSERT_TRUE(QFile::link(target, files.pauseFile()));
    EXPECT_FALSE(files.writePause(true));
    EXPECT_TRUE(QFileInfo(files.pauseFile()).isSymLink());
    EXPECT_EQ(bytesOf(target), "the user's notes");
}
