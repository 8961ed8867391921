// The end of a run saves the extended attributes of Time Machine folders in the backup set and
// uploads them. Linux has no such folders; fixture folders of their shape stand in for them.
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NVXattrBackupManager.h"
#include "NVXattrWrapper.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

// ASSERT_TRUE needs a void function and leaves only this helper when it fails: the calling test
// runs on and ends as failed. mkpath also succeeds for a folder that is already there.
void makeFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void tag(const QString& path, const QString& name, const QByteArray& value) {
    ASSERT_EQ(NVXattrWrapper::setData(value, name, path, false), 0) << path.toStdString();
}

// Gives the controller a made-up account and a shell script as its transfer tool, so an upload
// leaves its arguments in a text file. Uploads run apart from the caller, so a test calls
// waitForUploads before it reads that file.
class TimeMachineAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        const QByteArray probe = QFile::encodeName(root.path());
        // Only ENOTSUP skips the test. GTEST_SKIP returns from SetUp here, so the controller stays
        // without an account, and the test body is not run.
        if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
        ::removexattr(probe.constData(), "user.probe");

        // A transfer tool that only notes each run's arguments, one per line, runs apart.
        const QString tool = root.path("bin/recording-tool");
        makeFolder(root.path("bin"));
        // printf repeats its format for each argument, so a run with the arguments a, b and c adds
        // the lines a, b, c and ---. The >> keeps the runs before it, and also creates the file at
        // the first run.
        tessaryExtension::saveToFile("#!/bin/sh\nprintf '%s\\n' \"$@\" --- >> '" + uploads + "'\n", tool);
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The two names differ on purpose: the storage user tsalice appears in the upload targets,
        // while alice is the account whose folder holds the working files.
        controller.guserName = "tsalice";
        controller.gNorvaneUserName = "alice";
        controller.gPasswordString = "secret";
        controller.gServerName = "storage.example";
        controller.mTessaryExecutorPath = tool;
    }

    // Asks the controller on each call, so the path follows the account set at that moment. It
    // ends in a slash, and callers append a bare name.
    QString timeMachineWork() const {
        return controller.pathForApplicationFile(NorvaneDaemonController::kRootUserFolder) + "/TimeMachine/";
    }
    QStringList uploadTargets() const {
        QStringList targets;
        // Each run ends with a --- line, so the text splits into runs. The empty piece after the
        // last separator is dropped, which keeps last() below from meeting an empty list; the last
        // argument of a run is its destination.
        const QStringList runs =
            tessaryExtension::loadStringFromFile(uploads).split("---\n", Qt::SkipEmptyParts);
        for (const QString& run : runs)
            targets << run.split('\n', Qt::SkipEmptyParts).last();
        return targets;
    }

    // Must stay the first member: uploads is built from root.path, and members are initialised in
    // the order they are declared.
    TempRoot root;
    QString uploads = root.path("uploads.txt");
    NorvaneDaemonController controller;
    // One object shared by the tests of this process, so an upload not waited for could still be
    // running in the next test.
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
};

TEST_F(TimeMachineAttributesTest, EachTimeMachineFolderOfTheSetIsListedAndUploadedAtTheRunsEnd) {
    // A volume holding the folder at its top, named by the volume only.
    const QString volume = HostPaths::mapMacPath("/Volumes") + "/TMDisk";
    const QString onVolume = volume + "/Backups.backupdb";
    makeFolder(onVolume + "/Studio/2024-05-01-101010/Macintosh HD/deeper");
    // Tags sit on three levels. The machine and snapshot folders belong in the list, the volume
    // folder inside the snapshot does not.
    tag(onVolume + "/Studio", "user.machine", "studio");
    tag(onVolume + "/Studio/2024-05-01-101010", "user.snapshot", "may");
    tag(onVolume + "/Studio/2024-05-01-101010/Macintosh HD", "user.far", "not listed");
    // A folder named deep inside one, cut back to it.
    const QString copied = root.path("home/alice/Old/Backups.backupdb");
    makeFolder(copied + "/Laptop/2023-01-02-030405");
    tag(copied + "/Laptop", "user.machine", "laptop");
    // Neither a plain folder nor one whose name only begins like it is such a folder.
    makeFolder(root.path("home/alice/Documents"));
    makeFolder(root.path("home/alice/Backups.backupdb2/Item"));
    // What an earlier run left is gone before this one lists anything.
    makeFolder(timeMachineWork() + "1");
    tessaryExtension::saveToFile("old", timeMachineWork() + "1/.__Gone.idxlist");
    // Time Machine folders and other folders alternate, so the numbering of the working folders
    // can be told from the position in the set: the second and fourth entries must get 1 and 12.
    controller.mSelectedFilePaths = {root.path("home/alice/Documents"), volume,
                                     root.path("home/alice/Backups.backupdb2/Item"),
                                     copied + "/Laptop/2023-01-02-030405"};

    // Goes through the report sent at a run's end, where the other tests call backupXattributes
    // directly.
    controller.sendNotificationReports("  ");
    manager.waitForUploads();

    const QString first = timeMachineWork() + "1";
    const QString second = timeMachineWork() + "12";
    // The list names begin with a dot, so they are found only with QDir::Hidden. The exact match
    // also shows that the old .__Gone.idxlist was removed.
    EXPECT_EQ(QDir(first).entryList({"*.idxlist"}, QDir::Files | QDir::Hidden),
              QStringList{".__Studio.idxlist"});
    const QVariantMap studio = PropertyList::readDictionary(first + "/.__Studio.idxlist");
    EXPECT_EQ(studio.value("Studio").toMap(), QVariantMap({{"user.machine", QByteArray("studio")}}));
    EXPECT_EQ(studio.value("2024-05-01-101010").toMap(), QVariantMap({{"user.snapshot", QByteArray("may")}}));
    // QVariantMap returns its keys sorted, so the date comes before Studio. The full comparison is
    // what rules out an entry for Macintosh HD.
    EXPECT_EQ(studio.keys(), QStringList({"2024-05-01-101010", "Studio"}));
    EXPECT_EQ(PropertyList::readDictionary(second + "/.__Laptop.idxlist").value("Laptop").toMap(),
              QVariantMap({{"user.machine", QByteArray("laptop")}}));
    // Working folder names grow by one digit for each folder found: 1, 12, 123. Two were found, so
    // the third name must not exist.
    EXPECT_FALSE(QFileInfo::exists(timeMachineWork() + "123"));
    EXPECT_EQ(tessaryExtension::loadStringFromFile(first + "/source.txt"), ".__Studio.idxlist");

    // Both sides are sorted, so the order in which the uploads ran does not matter.
    QStringList targets = uploadTargets();
    targets.sort();
    // The full local path follows the module name directly. For the copied folder it ends at
    // Backups.backupdb, although the selected path went on to Laptop/2023-01-02-030405.
    QStringList expected{"tsalice@storage.example::tessary" + onVolume,
                         "tsalice@storage.example::tessary" + copied};
    expected.sort();
    EXPECT_EQ(targets, expected);
}

TEST_F(TimeMachineAttributesTest, AMultipleComputerRunUploadsIntoItsFolder) {
    const QString folder = root.path("home/alice/Backups.backupdb");
    // No attribute is set on this folder, and the upload is still expected.
    makeFolder(folder + "/Studio");
    controller.mSelectedFilePaths = {folder};
    // The destination goes between the module and the local path, with a slash before it. The
    // first test leaves it unset and gets no such part.
    controller.mDestinationPath = "MYMAC_MAC";

    controller.backupXattributes();
    manager.waitForUploads();

    EXPECT_EQ(uploadTargets(), QStringList{"tsalice@storage.example::tessary/MYMAC_MAC" + folder});
}

TEST_F(TimeMachineAttributesTest, ABackupSetWithoutTimeMachineFoldersUploadsNothing) {
    makeFolder(root.path("home/alice/Documents"));
    controller.mSelectedFilePaths = {root.path("home/alice/Documents"), HostPaths::mapMacPath("/Volumes")};

    controller.backupXattributes();
    manager.waitForUploads();

    // The recording tool creates this file when it first runs, so its absence means that no upload
    // was started.
    EXPECT_FALSE(QFileInfo::exists(uploads));
    // QDir::isEmpty is also true for a folder that does not exist, so it does not matter whether
    // the working folder was made.
    EXPECT_TRUE(QDir(timeMachineWork()).isEmpty());
}

// The working folder lies in the account's folder; without an account that would be the folder
// every account shares.
TEST_F(TimeMachineAttributesTest, WithoutTheRunsAccountNothingIsListedOrRemoved) {
    const QString folder = root.path("home/alice/Backups.backupdb");
    makeFolder(folder + "/Studio");
    controller.mSelectedFilePaths = {folder};
    // Has to come before timeMachineWork() below, so that the path is the one used without an
    // account.
    controller.gNorvaneUserName.clear();
    // Stands where a run clears out what an earlier one left, so it would be lost if the clearing
    // went ahead without an account.
    const QString shared = timeMachineWork() + "kept";
    makeFolder(shared);

    controller.backupXattributes();
    manager.waitForUploads();

    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_FALSE(QFileInfo::exists(uploads));
}

} // namespace
