/*
 * Runs one account's backup set against files under a temporary root and checks both what the set
 * holds in memory and what it leaves on disk. The fixture gives the set its file paths, a services
 * object that writes down the calls made to it, and a flags struct that the set shares with the
 * tests. Most tests select, save or load through the set and then read the files back by another
 * route, as raw bytes or through BackupSetFile and CheckStateFile, so a fault in memory can't hide
 * one on disk. The others call static functions on literal input and need no login.
 */
#include "BackupSet.h"
#include "BackupSetFile.h"
#include "CheckStateFile.h"
#include "DefaultBackupSet.h"
#include "FirstLoginNoticeText.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps the calls the tests look for as plain strings, the method name followed by its arguments,
// in the order they came. The three methods with empty bodies leave no trace, so a test can't
// conclude anything from their absence in the list.
class RecordingServices : public BackupSetServices {
public:
    void trace(const QString&) override {}
    void initializeListing() override { calls << "initializeListing"; }
    void showFirstLoginNotice(const QStringList& addedFolders) override {
        // The folders are joined in the order they are handed over, so a test that looks for the
        // whole string checks that order too.
        calls << "showFirstLoginNotice " + addedFolders.join(',');
    }
    void createScheduleForDefaultBackupSet() override { calls << "createScheduleForDefaultBackupSet"; }
    void writeWebManagementState(bool on, const QString& user) override {
        // The bool goes in as a number: a call with true and alice is kept as
        // "writeWebManagementState 1 alice".
        calls << QString("writeWebManagementState %1 %2").arg(on).arg(user);
    }
    void reloadBackupSetTable() override {}
    void saveBackupSetForSizeCalculation() override {}
    void pathsAddedToBackupSet(const QStringList& paths) override {
        calls << "pathsAddedToBackupSet " + paths.join(',');
    }

    QStringList calls;
};

int modeOf(const QString& path) {
    struct stat info {};
    // The mask keeps the nine permission bits and the setuid, setgid and sticky bits, so an
    // unexpected special bit fails a comparison as well. A path that can't be examined gives -1,
    // which no mode equals.
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// One account's backup set, logged in: the shell's flag no longer says a disconnect emptied it.
class BackupSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        flags.backupSetDeletedOnDisconnect = false;
        const QString folder = root.path("data/norvane/alice");
        paths.referenceFile = folder + "/Backupset.plist";
        paths.checkStateFile = folder + "/NodeCheckList.plist";
        paths.firstLoginMarker = folder + "/LoginCheck.txt";
        paths.loggedInList = root.path("data/norvane/LoggedInUsers.txt");
        paths.sizeFile = folder + "/BackupsetSize.plist";
        // The paths must be filled in before this call hands them over. Both names are alice, so
        // nothing here tells which of the two an output was made from.
        set.setAccount(paths, "alice", "alice");
    }

    QString home(const QString& relative) const { return HostPaths::homeFolder() + "/" + relative; }

    // A user-dirs.dirs with one folder switched off (the home itself) and one that does not exist.
    void writeUserDirs() {
        // Music is created even though its entry below points at the home: when it is missing from
        // the set, the entry is the reason and not an absent folder. Bilder shows that the path is
        // taken from the file's value and not from the English name of the key.
        for (const char* folder : {"Desktop", "Documents", "Music", "Bilder", "Videos"})
            QDir().mkpath(home(folder));
        QDir().mkpath(HostPaths::configHome());
        writeBytes(HostPaths::configHome() + "/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                                "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                                "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                                                "XDG_MUSIC_DIR=\"$HOME/\"\n"
                                                                "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                                "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    }

    TempRoot root;
    ShellFlags flags;
    RecordingServices services;
    BackupSetPaths paths;
    // Built from services and flags, so it has to be declared after them. Tests change flags after
    // this point and expect the set to notice, as with backupSetDeletedOnDisconnect.
    BackupSet set{services, flags};
};

} // namespace

TEST_F(BackupSetTest, TheFirstLoginBuildsTheDefaultSetOnce) {
    writeUserDirs();
    // Another account is already listed, without a newline at the end: adding alice has to put the
    // separator in first and keep bobby's line.
    writeBytes(paths.loggedInList, "bobby");
    set.loadUsersBackupSet();
    // The set holds its paths sorted, with Bilder first. The notice checked further down names the
    // same four folders in the order of the user-dirs file, where Bilder follows Documents.
    const QStringList expected = {home("Bilder"), home("Desktop"), home("Documents"), home("Videos")};
    EXPECT_EQ(set.selectedFilePaths(), expected);
    EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), expected);
    EXPECT_EQ(CheckStateFile(paths.checkStateFile).read().value(home("Desktop")), QVariant("1"));
    EXPECT_EQ(bytesOf(paths.firstLoginMarker), QByteArray("0"));
    EXPECT_EQ(bytesOf(paths.loggedInList), QByteArray("bobby\nalice"));
    EXPECT_EQ(services.calls.count("createScheduleForDefaultBackupSet"), 1);
    EXPECT_TRUE(services.calls.contains(
        "showFirstLoginNotice " +
        QStringList{home("Desktop"), home("Documents"), home("Bilder"), home("Videos")}.join(',')))
        << services.calls.join('\n').toStdString();
    EXPECT_TRUE(services.calls.contains("writeWebManagementState 1 alice"));
    EXPECT_TRUE(set.isOkButtonEnabled());
    EXPECT_EQ(bytesOf(paths.sizeFile), QByteArray());
    // Readable and writable by the owner alone. The folder has the execute bit as well, without
    // which its owner couldn't enter it.
    for (const QString& file : {paths.referenceFile, paths.checkStateFile, paths.firstLoginMarker})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    EXPECT_EQ(modeOf(QFileInfo(paths.referenceFile).path()), 0700);

    // The next login, with the set emptied by the user meanwhile, builds nothing.
    services.calls.clear();
    set.setSelectedFilePaths({});
    set.saveBackupSet();
    set.loadUsersBackupSet();
    EXPECT_TRUE(set.selectedFilePaths().isEmpty());
    EXPECT_FALSE(set.isOkButtonEnabled());
    // This depends on the calls having been cleared above, since the first login's own entry would
    // still be found otherwise.
    EXPECT_FALSE(services.calls.contains("createScheduleForDefaultBackupSet"));
    // A later login adds no second line for an account that is already listed.
    EXPECT_EQ(bytesOf(paths.loggedInList), QByteArray("bobby\nalice"));
}

TEST_F(BackupSetTest, ADefaultFolderPartlySelectedOrTheWholeMachineIsNotAdded) {
    writeUserDirs();
    // The state is set before the load, so the default set finds Documents already marked as
    // partly selected and passes over it. Downloads and Music drop out too, for the reasons laid
    // down in writeUserDirs.
    set.setCheckState(home("Documents"), CheckStateFile::kPartlySelected);
    set.loadUsersBackupSet();
    EXPECT_EQ(set.selectedFilePaths(), (QStringList{home("Bilder"), home("Desktop"), home("Videos")}));

    // The root, the mapped /Users and the home together count as the whole machine. Without the
    // mapped /Users, the other two are not enough.
    EXPECT_TRUE(DefaultBackupSet::wholeMachineSelected(
        {"/", HostPaths::mapMacPath("/Users"), HostPaths::homeFolder()}));
    EXPECT_FALSE(DefaultBackupSet::wholeMachineSelected({"/", HostPaths::homeFolder()}));
}

// Works on the text alone: the paths are made up, and a folder that doesn't exist is still
// returned. Leaving out missing folders, as happens to Downloads in the first-login test, is
// therefore not this function's work.
TEST(DefaultBackupSet, TheHomeItselfIsNeverADefaultFolder) {
    struct Case {
        const char* text;
        QStringList expected;
    };
    // An entry is dropped when it leads to the home, to the root or above the home, when it is
    // relative, or when its line is commented out. Two keys with the same folder give it once, and
    // a slash at the end is cut off, so "$HOME/Docs/" becomes /h/a/Docs. Desktop under the home is
    // the fallback only if no entry is left: the second case yields Docs without it, the last one
    // yields it alone.
    const Case cases[] = {
        {"", {"/h/a/Desktop"}},
        {"XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs/\"", {"/h/a/Docs"}},
        {"XDG_DESKTOP_DIR=\"/\"\nXDG_MUSIC_DIR=\"/srv/music\"\nXDG_VIDEOS_DIR=relative", {"/srv/music"}},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Desktop\"", {"/h/a/Desktop"}},
        {"# XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"$HOME/..\"", {"/h/a/Desktop"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultBackupSet::userDirFolders(c.text, "/h/a/"), c.expected) << c.text;
}

// After a disconnect the set in memory is empty because nobody is logged in: neither file changes.
TEST_F(BackupSetTest, AnEmptiedSetAfterADisconnectNeverOverwritesTheFiles) {
    set.setSelectedFilePaths({home("Documents")});
    set.setCheckState(home("Documents"), "1");
    ASSERT_TRUE(set.saveBackupSet());
    const QByteArray reference = bytesOf(paths.referenceFile);
    const QByteArray checks = bytesOf(paths.checkStateFile);

    // With this flag up, saving returns false and touches nothing. The same empty selection with
    // the flag down is written out as an empty list, as the next test shows, so the flag is all
    // that tells a disconnect from a user who cleared the set.
    flags.backupSetDeletedOnDisconnect = true;
    set.emptyOnDisconnect();
    set.setSelectedFilePaths({});
    EXPECT_FALSE(set.saveBackupSet());
    EXPECT_EQ(set.currentTessaryProcessReferenceFile(), paths.referenceFile);
    EXPECT_EQ(bytesOf(paths.referenceFile), reference);
    EXPECT_EQ(bytesOf(paths.checkStateFile), checks);
}

TEST_F(BackupSetTest, AnEmptiedSetWhileLoggedInIsSavedEmptyAndHasNothingToBackUp) {
    set.setSelectedFilePaths({home("Documents")});
    ASSERT_TRUE(set.saveBackupSet());
    set.setSelectedFilePaths({});
    // False means here that there is nothing to back up, not that the write failed: the file does
    // change, to an empty array.
    EXPECT_FALSE(set.saveBackupSet());
    EXPECT_EQ(PropertyList::read(paths.referenceFile), QVariant(QVariantList{}));
}

// The notices that follow an addition (the Time Machine one) see each path once, when it comes in.
TEST_F(BackupSetTest, AnEditNamesThePathsItTakesInAndNoneItAlreadyHeld) {
    // Each selection is compared with the one just before it. The steps report /a, then /b, then
    // nothing twice, then /a again because it had left in between, and nothing for the empty set.
    for (const QStringList& selection :
         QList<QStringList>{{"/a"}, {"/a", "/b"}, {"/b"}, {"/b"}, {"/a", "/b"}, {}})
        set.setSelectedFilePaths(selection);
    EXPECT_EQ(
        services.calls.filter("pathsAddedToBackupSet"),
        QStringList({"pathsAddedToBackupSet /a", "pathsAddedToBackupSet /b", "pathsAddedToBackupSet /a"}));
}

TEST_F(BackupSetTest, ADraggedFilesBackupSavesOnlyTheCheckStates) {
    set.setSelectedFilePaths({home("Documents")});
    ASSERT_TRUE(set.saveBackupSet());
    const QByteArray reference = bytesOf(paths.referenceFile);
    // While dragged paths are set, a save returns true and writes the check states, but the list
    // of selected paths on disk stays that of the last ordinary save.
    set.setDraggedFilePaths({home("dragged.txt")});
    set.setSelectedFilePaths({home("Music")});
    set.setCheckState(home("Music"), "1");
    EXPECT_TRUE(set.saveBackupSet());
    EXPECT_EQ(bytesOf(paths.referenceFile), reference);
    EXPECT_EQ(CheckStateFile(paths.checkStateFile).read().value(home("Music")), QVariant("1"));
    set.setDraggedFilePaths({});
    EXPECT_FALSE(flags.rowDragged);
}

TEST_F(BackupSetTest, AChangeFromWebManagementIsReadFromTheFiles) {
    set.setSelectedFilePaths({home("Documents")});
    ASSERT_TRUE(set.saveBackupSet());
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home("Music"), home("Videos")}));
    // Written past the set, as another process would do it. The state "7" for Videos must come out
    // as "0" in the set's own list.
    ASSERT_TRUE(CheckStateFile(paths.checkStateFile).write({{home("Music"), "1"}, {home("Videos"), "7"}}));
    set.updateBackupSetFromWeb();
    // What the file holds replaces the selection and isn't merged into it, so Documents is gone.
    EXPECT_EQ(set.selectedFilePaths(), (QStringList{home("Music"), home("Videos")}));
    EXPECT_EQ(set.localNodeCheckList().value(home("Videos")), QVariant("0"));
    EXPECT_TRUE(set.hasFileInBackupSet(home("Music")));
    EXPECT_FALSE(set.hasFileInBackupSet(home("Documents")));
}

// A set file cut short or spoilt by another program: what is whole is read and written back in
// its place, and the file as it was is kept beside it.
TEST_F(BackupSetTest, ADamagedSetIsReadAsFarAsItIsWholeAndKeptAside) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    const QByteArray header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    const Case cases[] = {
        {"cut short",
         header + "<string>/a</string>\n<string>/b &amp; c</string>\n<string>/d",
         {"/a", "/b & c"}},
        {"spoilt after an entry", header + "<string>/a</string>\n<strin\x01g>/b</string>", {"/a"}},
        {"no property list", "\x00\x01garbage", {}},
    };
    // Leaves the marker as a finished first login does, so that the loads below read the set file
    // and don't build a default set.
    writeBytes(paths.firstLoginMarker, "0");
    for (const Case& c : cases) {
        // Removes the copy kept by the case before, so that the one compared below was made by
        // this load.
        QFile::remove(paths.referenceFile + ".damaged");
        writeBytes(paths.referenceFile, c.bytes);
        set.loadUsersBackupSet();
        EXPECT_EQ(set.selectedFilePaths(), c.expected) << c.name;
        EXPECT_EQ(bytesOf(paths.referenceFile + ".damaged"), c.bytes) << c.name;
        // By now the load has put a whole file in the damaged one's place, so a second read finds
        // no damage and the same entries.
        EXPECT_EQ(BackupSetFile(paths.referenceFile).load().damaged, false) << c.name;
        EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), c.expected) << c.name;
        EXPECT_EQ(modeOf(paths.referenceFile), 0600) << c.name;
    }
}

TEST_F(BackupSetTest, OnlyPathsOfAKnownZeroSizeAreLeftOut) {
    set.setSize("/a", 0);
    set.setSize("/b", 12);
    // /c was never given a size. An unknown size isn't taken for zero, so the path stays.
    EXPECT_EQ(set.backupsetWithout0Bytes({"/a", "/b", "/c"}), (QStringList{"/b", "/c"}));
}

TEST_F(BackupSetTest, TheSizeFlagIsEmptiedAtQuitWithThreeTries) {
    int pauses = 0;
    const QString flag = root.path("data/norvane/alice/BackupsetSizeFlag.txt");
    writeBytes(flag, "1");
    // The pause is passed in as a function, which lets the test count the waits without sitting
    // through them. A first try that succeeds never calls it.
    EXPECT_TRUE(BackupSet::resetSizeCalcuationSettings(flag, [&] { ++pauses; }));
    EXPECT_EQ(bytesOf(flag), QByteArray());
    EXPECT_EQ(pauses, 0);
    // A folder in the file's place cannot be replaced: three tries, a pause after each.
    QFile::remove(flag);
    QDir().mkpath(flag);
    EXPECT_FALSE(BackupSet::resetSizeCalcuationSettings(flag, [&] { ++pauses; }));
    EXPECT_EQ(pauses, 3);
}

namespace {

// The first login's notice names the folders the default set took in, and only those: a machine
// with none of the usual folders, or a set that held them already, is told that no folder was
// selected.
TEST(FirstLoginNoticeText, NamesTheFoldersAddedOrSaysNoneWas) {
    // Only the last part of each path is named, wherever the folder lies. The wording follows the
    // count: "folder is" and "it" for one, "folders are" and "them" from two on, with "and" before
    // the last name and no comma in front of it.
    const struct {
        const char* name;
        QStringList added;
        QString text;
    } cases[] = {
        {"none",
         {},
         "No folder was selected for backup. Add the folders you wish to back up to the backup set; a backup "
         "of the set is scheduled every day. You can change the backup set and the schedule at any time."},
        {"one",
         {"/home/ann/Documents"},
         "Your Documents folder is selected for backup, and a backup of it is scheduled every day. You can "
         "change the backup set and the schedule at any time."},
        {"two",
         {"/home/ann/Desktop", "/home/ann/Musik"},
         "Your Desktop and Musik folders are selected for backup, and a backup of them is scheduled every "
         "day. You can change the backup set and the schedule at any time."},
        {"three",
         {"/home/ann/Desktop", "/home/ann/Documents", "/data/ann/Bilder"},
         "Your Desktop, Documents and Bilder folders are selected for backup, and a backup of them is "
         "scheduled every day. You can change the backup set and the schedule at any time."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstLoginNoticeText::text(c.added), c.text) << c.name;
}

} // namespace
