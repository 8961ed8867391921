// The end of a scheduled run with the daemon program, the transfer tool and the stand-in storage
// service together: a due job backs its files up and ends completed with nothing left recorded.
// (A daemon killed in the middle of a run is in ScheduledRunScenariosTest.cpp.)
#include "Clock.h"
#include "DaemonWorld.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString transferProcessesFile() {
    return QFileInfo(TSLocalizedString("SchedulerState")).dir().filePath("TransferProcesses.txt");
}

class CleanupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
    }

    void scheduleDueJob(const QStringList& backupSet) {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariant(backupSet).toList());
        const QDateTime now = Clock::now().addSecs(-30);
        ASSERT_TRUE(SchedulesArchive::write({scheduledJob(
            QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())), 2, setFile)}));
    }

    StandinWorld world;
};

TEST_F(CleanupEndToEnd, ADueJobBacksUpItsFilesAndEndsCompletedWithNoTransferLeftRecorded) {
    const QStringList files = {world.makeFile("home/alice/Documents/a.txt", "first file\n"),
                               world.makeFile("home/alice/Documents/b.txt", QByteArray(70000, 'b')),
                               world.makeFile("home/alice/Documents/deeper/c.txt", "third\n")};
    scheduleDueJob({world.path("home/alice/Documents")});
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 60))
        << scheduleSessionText().toStdString();
    ASSERT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 10));
    for (const QString& file : files)
        EXPECT_EQ(fileContents(world.stored("alice", file)), fileContents(file)) << file.toStdString();
    const QString log = scheduleSessionText();
    EXPECT_TRUE(log.contains("Number of files backed up: 3  file(s)")) << log.toStdString();
    EXPECT_FALSE(log.contains("Number of files not transferred")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(transferProcessesFile()));
}

} // namespace
