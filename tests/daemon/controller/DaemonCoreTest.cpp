/*
 * Drives a NorvaneDaemonController through its file bookkeeping and reads back what it leaves on
 * disk: table paths, run status entries, quota figures, request lists, state codes and folder
 * modes. The tests set the controller's members, above all gNorvaneUserName, and then call one
 * method; most paths and files depend on that account name, so it has to be set first. Two tests
 * stand apart from the fixture: one reads the service unit's umask, the other lets a second thread
 * fill a SafeArray while the test empties it.
 */
#include "DaemonTestApp.h"
#include "FileLock.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "SafeArray.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>

namespace {

class DaemonCore : public ::testing::Test {
protected:
    // The fixture's members, the controller among them, are built before SetUp runs. The
    // controller's constructor therefore does not see this variable; only the calls made in the
    // tests do.
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    }
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }
    // Declared ahead of the controller so that it is built first and destroyed last: the temporary
    // root is still there while the controller's destructor runs.
    TempRoot root;
    NorvaneDaemonController controller;
};

TEST_F(DaemonCore, PathTableFillsEachFormAndGivesEmptyTextOutsideIt) {
    controller.gNorvaneUserName = "alice";
    const QString data = HostPaths::applicationSupportFolder();
    // 46 is a gap inside the table and 99 is the first index past its end; both give empty text.
    EXPECT_EQ(controller.pathForApplicationFile(46), "");
    EXPECT_EQ(controller.pathForApplicationFile(99), "");
    // A null QString compares equal to "" as well, so the comparisons above cannot tell the two
    // apart.
    EXPECT_FALSE(controller.pathForApplicationFile(46).isNull());
    EXPECT_EQ(controller.pathForApplicationFile(NorvaneDaemonController::kScheduleBackupFolderPath),
              data + "/alice/Processfiles/schedule");
    // The %@ stays in the result on purpose: the caller puts the account in with fillTemplate, as
    // the quota test below does. Entry 62 keeps its %d in the same way.
    EXPECT_EQ(controller.pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath),
              data + "/%@/UserDetails.plist");
    EXPECT_EQ(controller.pathForApplicationFile(NorvaneDaemonController::kLoginDetailsFilePath),
              HostPaths::homeFolder() + "/.config/norvane/LoginDetails-%@.plist");
    EXPECT_EQ(controller.pathForApplicationFile(62), data + "/alice/Processfiles/schedule/Progress%d.txt");
    EXPECT_EQ(controller.pathForApplicationFile(6),
              data + "/Users/" + HostPaths::userName() + "/alice/SourceA.txt");
    // The account entry follows the run being prepared.
    controller.gNorvaneUserName = "bob";
    EXPECT_EQ(controller.pathForApplicationFile(NorvaneDaemonController::kRootUserFolder), data + "/bob");
}

TEST_F(DaemonCore, AnAccountNameThatWouldLeaveItsFolderIsNeverPutIntoAPath) {
    // The name with a zero character is joined from pieces because a plain literal would end at
    // the zero. What path comes out instead is left open; it only has to stay beneath the data
    // folder.
    for (const QString& name : QStringList{"..", "../../etc", QString("a") + QChar(0) + "b", "."}) {
        controller.gNorvaneUserName = name;
        const QString path = controller.pathForApplicationFile(NorvaneDaemonController::kRootUserFolder);
        EXPECT_FALSE(path.contains("..")) << path.toStdString();
        EXPECT_TRUE(QDir::cleanPath(path).startsWith(HostPaths::applicationSupportFolder()));
    }
}

TEST_F(DaemonCore, EveryKeyOfTheTableHasAValueInBothBrands) {
    for (unsigned index = 0; index < 99; ++index) {
        if (index == 46)
            continue;
        const QString path = controller.pathForApplicationFile(index);
        EXPECT_FALSE(path.isEmpty()) << index;
        EXPECT_NE(path.at(0), QChar('$')) << index;
    }
}

TEST_F(DaemonCore, RunStatusEntriesAreSetAndClearedWithoutTouchingTheApplicationsEntry) {
    const QString status = controller.pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath);
    ASSERT_TRUE(PropertyList::write(status, QVariantMap{{"Interactive", "carol"}}));
    controller.gNorvaneUserName = "alice";
    // With this flag set, marking the run also writes the account under "CDP" into a second file
    // beside the status file.
    controller.mISCDPBackupRunning = true;
    controller.setSchedulerBackupStatus();
    EXPECT_EQ(PropertyList::readDictionary(status),
              (QVariantMap{{"Interactive", "carol"}, {"Schedule", "alice"}}));
    const QString continuous = QFileInfo(status).dir().filePath("CDPbkpstat.plist");
    EXPECT_EQ(PropertyList::readDictionary(continuous), (QVariantMap{{"CDP", "alice"}}));
    // Qt's permission flags are hexadecimal: 0x0070 covers the group's bits and 0x0007 everybody
    // else's, so a zero result means that only the owner has access.
    EXPECT_EQ(QFileInfo(status).permissions() & 0x0077, 0) << "status files are the user's own";

    controller.mISCDPBackupRunning = false;
    controller.clearSchedulerBackupStatus();
    EXPECT_EQ(PropertyList::readDictionary(status), (QVariantMap{{"Interactive", "carol"}}));
    EXPECT_TRUE(PropertyList::readDictionary(continuous).isEmpty())
        << "cleared even when no continuous run is marked";
}

// The application's entry may still be in a status file that cannot be read: marking the run
// keeps that file aside instead of writing over it.
TEST_F(DaemonCore, MarkingARunSetsAStatusFileThatCannotBeReadAside) {
    const QString status = controller.pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath);
    QDir().mkpath(QFileInfo(status).path());
    QFile damaged(status);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text breaks off inside a string element, so it cannot be parsed, yet it still names the
    // application's entry. These bytes have to turn up unchanged in the ".damaged" file.
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>Interactive</key><string>car");
    damaged.close();
    controller.gNorvaneUserName = "alice";
    controller.setSchedulerBackupStatus();
    EXPECT_EQ(PropertyList::readDictionary(status), (QVariantMap{{"Schedule", "alice"}}));
    QFile aside(status + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().endsWith("<string>car"));
}

TEST_F(DaemonCore, AScheduledRunGoesAheadUnlessTheSameUsersApplicationRunsABackup) {
    const QString status = controller.pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath);
    EXPECT_TRUE(controller.shouldExecuteBackupForUser("alice"))
        << "no status file: created, and the run goes ahead";
    EXPECT_TRUE(QFileInfo::exists(status));
    PropertyList::write(status, QVariantMap{{"Interactive", "alice"}});
    EXPECT_TRUE(controller.shouldExecuteBackupForUser("bob"));
    // A run is held back only when two things meet: the status file names the same user under
    // "Interactive", and the application is running. Here the entry matches but no such process
    // exists.
    EXPECT_TRUE(controller.shouldExecuteBackupForUser("alice")) << "the application does not run";

    const QString program = root.path("bin/norvane");
    QDir().mkpath(QFileInfo(program).path());
    // A copy of sleep under the application's name plays the running application. Its 30 seconds
    // outlast the check, and both copies are killed afterwards.
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    QProcess first;
    QProcess second;
    first.start(program, {"30"});
    second.start(program, {"30"});
    ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
    EXPECT_FALSE(controller.shouldExecuteBackupForUser("alice"))
        << "two running copies still count as running";
    first.kill();
    second.kill();
    first.waitForFinished();
    second.waitForFinished();
}

TEST_F(DaemonCore, TheLoginCheckSucceedsOnlyOnAnExitLineWithCodeZero) {
    // The code is compared as text, so "00" does not pass for "0". A line cut off right after
    // "code=" does not end the search either: the complete line behind it still counts as success.
    const struct {
        const char* output;
        bool success;
    } cases[] = {
        {"opening connection\n_exit_cleanup(code=0, file=main.c, line=1060): about to call exit(0)\n", true},
        {"_exit_cleanup(code=5, file=main.c, line=1060): about to call exit(5)\n", false},
        {"@ERROR: auth failed on module tessary\n", false},
        {"", false},
        {"_exit_cleanup(code=\n_exit_cleanup(code=0, file=x)\n", true},
        {"_exit_cleanup(code=00, file=x)\n", false},
    };
    const QString output = controller.pathForApplicationFile(NorvaneDaemonController::kSchedulerLoginInfo);
    QDir().mkpath(QFileInfo(output).path());
    for (const auto& check : cases) {
        ASSERT_TRUE(tessaryExtension::saveToFile(QString::fromUtf8(check.output), output));
        EXPECT_EQ(controller.isLoginSuccess(), check.success) << check.output;
    }
    // Without an output file there is no proof of a login, so the answer is no.
    QFile::remove(output);
    EXPECT_FALSE(controller.isLoginSuccess());
}

TEST_F(DaemonCore, QuotaFiguresAreReadInEitherStoredFormAndTheLimitKeepsTwentyMegabytes) {
    controller.gNorvaneUserName = "alice";
    const QString file = NorvaneDaemonController::fillTemplate(
        controller.pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath), {"alice"});
    // A missing file reads as zero for both figures, and a total of zero must not count as a full
    // account.
    EXPECT_EQ(controller.getQuotaDetails(), (QVariantMap{{"TOTALQUOTASIZE", 0.0}, {"USEDQUOTASIZE", 0.0}}));
    EXPECT_FALSE(controller.isQuotaExceededforUser("alice")) << "no quota file";
    // One figure is stored as a plain number and the other as encrypted text; both have to come
    // back as numbers, "512.500000" as 512.5.
    PropertyList::write(file,
                        QVariantMap{{"TOTALQUOTASIZE", 2048.0},
                                    {"USEDQUOTASIZE", tessaryExtension::encryptedString("512.500000")}});
    EXPECT_EQ(controller.getQuotaDetails(),
              (QVariantMap{{"TOTALQUOTASIZE", 2048.0}, {"USEDQUOTASIZE", 512.5}}));
    // The total is 2048 and 20 are kept free, so the limit is 2028: 2027 still passes and 2028 is
    // already too much. The used figure comes from mUsedQuota, since the file goes on saying 512.5
    // throughout the loop.
    const struct {
        double used;
        bool exceeded;
    } cases[] = {{512, false}, {2027, false}, {2028, true}, {4096, true}};
    for (const auto& check : cases) {
        controller.mUsedQuota = check.used;
        EXPECT_EQ(controller.isQuotaExceededforUser("alice"), check.exceeded) << check.used;
    }
    controller.mIsBusinessUser = true;
    EXPECT_FALSE(controller.isQuotaExceededforUser("alice")) << "business accounts have no such limit";
}

TEST_F(DaemonCore, ARequestForTheFileListKeepsTheFirstCodeOfAUserAndTheFileAsItIs) {
    controller.gNorvaneUserName = "alice";
    controller.mSelectedFilePaths = {"/home/alice/Documents"};
    controller.notifyDaemonWithOpCode("bckp");
    const QString path = controller.pathForApplicationFile(NorvaneDaemonController::kBGFilePath);
    const QVariantMap requests = PropertyList::readDictionary(path);
    EXPECT_EQ(requests.value("Users").toList(), QVariantList{"alice"});
    EXPECT_EQ(requests.value("alice").toMap(),
              (QVariantMap{{"OpCode", "bckp"}, {"backupset", QVariantList{"/home/alice/Documents"}}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are compared, not the parsed list, so that any change made by alice's second
    // request shows up.
    const QByteArray before = file.readAll();
    file.close();
    controller.notifyDaemonWithOpCode("dscn");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    controller.gNorvaneUserName = "bob";
    controller.notifyDaemonWithOpCode("quta");
    const QVariantMap after = PropertyList::readDictionary(path);
    EXPECT_EQ(after.value("Users").toList(), (QVariantList{"alice", "bob"}));
    EXPECT_FALSE(after.contains("bob")) << "only backup and disconnect requests carry a dictionary";
}

TEST_F(DaemonCore, StateCodesAndCancelFileAreWrittenWhole) {
    controller.writeSchedulerState("1");
    EXPECT_EQ(controller.readSchedulerState(), "1");
    EXPECT_EQ(controller.mSchedulerState, "1");
    controller.stopRSyncOperation();
    const QString cancel = controller.schedulerCancelFilePath();
    EXPECT_EQ(tessaryExtension::loadStringFromFile(cancel), "3");
    // Starting has to empty the file, or the "3" of an earlier stop would still stand there for
    // the tools that watch it.
    controller.startRSyncOperation();
    EXPECT_EQ(tessaryExtension::loadStringFromFile(cancel), "");
    EXPECT_NE(cancel, controller.pathForApplicationFile(NorvaneDaemonController::kRSyncCancelFilePath))
        << "the daemon's tools never watch the cancel file the application shares";
}

// Folders made on the way to the daemon's files (the data folder's "Scheduler" and "Users") are
// the user's alone, whatever the umask the daemon was started with.
TEST_F(DaemonCore, EveryFolderAndFileTheDaemonMakesIsTheUsersAlone) {
    controller.gNorvaneUserName = controller.guserName = "alice";
    // Under 022 a folder would normally get mode 0755 and a file 0644. The 0700 and 0600 expected
    // below can then only come from the daemon's own care. The umask belongs to the whole process,
    // so it is put back before anything is asserted.
    const mode_t previous = umask(022);
    controller.checkForApplicationSupportFolders();
    controller.writeSchedulerState("0");
    umask(previous);
    const QString data =
        controller.pathForApplicationFile(NorvaneDaemonController::kApplicationRootFolderPath);
    ASSERT_TRUE(
        QFileInfo::exists(controller.pathForApplicationFile(NorvaneDaemonController::kSchedulerState)));
    ASSERT_TRUE(QFileInfo(data + "/Users").isDir());
    QStringList seen;
    QDirIterator entries(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        struct stat status {};
        // lstat looks at the entry itself; stat would follow a symbolic link and report the mode
        // of its target.
        ASSERT_EQ(lstat(QFile::encodeName(entry.filePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, entry.isDir() ? 0700u : 0600u) << entry.filePath().toStdString();
        seen << entry.fileName();
    }
    // Guards against a walk that found nothing, in which case the loop above would have checked no
    // modes at all.
    EXPECT_TRUE(seen.contains("Scheduler") && seen.contains("Users")) << seen.join(", ").toStdString();
}

// Files the daemon's children make (the tunnel's, the tools') are the user's alone too.
TEST(DaemonUnit, TheUserServiceStartsTheDaemonWithAPrivateUmask) {
    QFile unit(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/systemd/norvane-daemon.service.in");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = unit.readAll().split('\n');
    const qsizetype service = lines.indexOf("[Service]");
    ASSERT_GE(service, 0);
    // The search begins at the [Service] heading, so a UMask line in an earlier section does not
    // satisfy it.
    const auto umaskLine = std::find_if(lines.cbegin() + service, lines.cend(),
                                        [](const QByteArray& line) { return line.startsWith("UMask="); });
    ASSERT_NE(umaskLine, lines.cend());
    EXPECT_EQ(*umaskLine, "UMask=0077");
}

TEST(SafeArrayTest, HandsEveryQueuedPathOnceAndEmptiesTheQueue) {
    SafeArray queue;
    // Each of the 5000 paths is pushed twice, because i % 5000 gives 0 for both i = 0 and i =
    // 5000. The test collects distinct paths while the writer is still at work; a path that got
    // lost would keep the loop below from ending.
    std::thread writer([&] {
        for (int i = 0; i < 10000; ++i)
            queue.pushDataAtEnd(QString("/p/%1").arg(i % 5000));
    });
    QStringList taken;
    while (taken.size() < 5000) {
        for (const QString& path : queue.dataArray())
            if (!taken.contains(path))
                taken.append(path);
    }
    // All 5000 paths may have been seen while the writer is still pushing repeats. Only after the
    // join does one more dataArray call take the rest, so that the next has to come back empty.
    writer.join();
    queue.dataArray();
    EXPECT_TRUE(queue.dataArray().isEmpty());
    EXPECT_EQ(taken.size(), 5000);
}

} // namespace
