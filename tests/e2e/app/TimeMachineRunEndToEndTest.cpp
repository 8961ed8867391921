// The extended attributes of a Time Machine folder through the application's runs: a backup of a
// volume holding "Backups.backupdb" uploads the attribute lists beside the folder on the account,
// and a restore of that volume puts them back on the restored items, which the transfer tool
// brings back without them.
#include "HostPaths.h"
#include "InteractiveRestoreFixture.h"
#include "NVXattrWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

using namespace InteractiveRuns;

TEST_F(EachRestore, ATimeMachineVolumesAttributesGoToTheAccountAndComeBackWithARestore) {
    logIn({"classic", false, false, false});
    const QString volume = HostPaths::mapMacPath("/Volumes") + "/TMDisk";
    const QString timeMachine = volume + "/Backups.backupdb";
    ASSERT_TRUE(QDir().mkpath(timeMachine + "/Studio/2024-05-01-101010/Macintosh HD"));
    writeText(timeMachine + "/Studio/2024-05-01-101010/Macintosh HD/notes.txt", "notes");
    const QByteArray probe = QFile::encodeName(timeMachine);
    if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
    ::removexattr(probe.constData(), "user.probe");
    const QVariantMap machine{{"user.machine", QByteArray("studio")}};
    const QVariantMap snapshot{{"user.snapshot", QByteArray("may")}};
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(machine, timeMachine + "/Studio", false));
    ASSERT_TRUE(
        NVXattrWrapper::setAllXattributes(snapshot, timeMachine + "/Studio/2024-05-01-101010", false));

    ASSERT_TRUE(backUpFixture(volume)) << traceText().toStdString();
    const QString accountFolder = accountPathOf(volume);
    const QString storedList =
        world.stored("alice", (accountPathOf(timeMachine) + "/.__Studio.idxlist").mid(1));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(storedList); }, 60))
        << "the list is uploaded beside the Time Machine folder";

    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    TwoEngineRun* run = restore(accountFolder, target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    const QString restored = target + accountPathOf(timeMachine);
    // The restore's end puts the attributes back once the engines have ended.
    EXPECT_TRUE(waitFor(
        [&] { return !shell->isJobsInProgress() && !QFileInfo::exists(restored + "/.__Studio.idxlist"); },
        60))
        << traceText().toStdString();
    EXPECT_EQ(fileContents(restored + "/Studio/2024-05-01-101010/Macintosh HD/notes.txt"), "notes");
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Studio", false), machine);
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Studio/2024-05-01-101010", false), snapshot);
}

} // namespace
