#include "Clock.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The daemon program with its user at the console, on the stand-in world's rsync daemon.
class ScheduledBackupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
    }
    // A daily job of alice, due half a minute ago, on the given backup set.
    QDateTime scheduleDueJob(const QStringList& backupSet) {
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariantList(backupSet.cbegin(), backupSet.cend()));
        const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
        EXPECT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, setFile)}));
        return due;
    }
    StandinWorld world;
};

// What could not be listed is named, and is no failed file: the run completed, with the asterisk
// of a run that left something out.
TEST_F(ScheduledBackupEndToEnd, BothEnginesBackUpTheWholeSetAndWhatCouldNotBeListedIsNamed) {
    QStringList files;
    for (int i = 0; i < 1901; ++i)
        files << world.makeFile(QString("home/alice/Set/part%1/file %2.txt").arg(i % 5).arg(i),
                                QByteArray::number(i));
    const QString leftOut = world.makeFile("home/alice/Set/Doc/draft.txt", "not this");
    const QString kept = world.makeFile("home/alice/Set/Documents/kept.txt", "this");
    const QString twoLines = world.path("home/alice/Set/two\nlines.txt");
    writeText(twoLines, "unlistable");
    const QString set = world.path("home/alice/Set");
    PropertyList::write(
        TSLocalizedString("ApplicationPreferenceFile").replace("%@", HostPaths::homeFolder()),
        QVariantMap{{"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{set + "/Doc", true}}}}}});
    const QDateTime due = scheduleDueJob({set});
    DaemonRun daemon(world);

    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 10));
    for (const QString& file : files + QStringList{kept}) {
        const QString stored = world.stored("alice", file);
        ASSERT_TRUE(QFileInfo::exists(stored)) << file.toStdString();
    }
    EXPECT_EQ(fileContents(world.stored("alice", files.last())), QByteArray::number(1900));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", leftOut)));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", twoLines)));
    // The job moves on before the run's last session lines are written.
    EXPECT_TRUE(waitFor(
        [] {
            const QString log = scheduleSessionText();
            return log.contains("two\\nlines.txt") || log.contains("two\nlines.txt");
        },
        15))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor([] { return scheduleSessionText().contains("Backup completed successfully*."); }, 15))
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(scheduleSessionText().contains("Backup failed.")) << scheduleSessionText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(TSLocalizedString("ScheduleBackupFolderPath").replace("%@", "alice") +
                                   "/Progress2.txt"))
        << "the run's lists go with its end";
}

// The scheduler state and request files made links to other files of the user's: the daemon
// writes through neither, says so in its trace log, and the due job still runs.
TEST_F(ScheduledBackupEndToEnd, StateFilesThatAreLinksAreNeverWrittenThroughAndTheDueJobStillRuns) {
    const QString sent = world.makeFile("home/alice/Set/a.txt", "sent");
    const QString userList = world.path("home/alice/list.plist");
    ASSERT_TRUE(PropertyList::write(userList, QVariantMap{{"groceries", QVariantList{"bread"}}}));
    const QList<std::pair<QString, QString>> links = {
        {schedulerStateFile(), world.makeFile("home/alice/notes.txt", "the user's notes")},
        {TSLocalizedString("BGFilePath"), userList},
    };
    QList<QByteArray> before;
    for (const auto& [state, userFile] : links) {
        before << fileContents(userFile);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(state).path()));
        ASSERT_TRUE(QFile::link(userFile, state));
    }
    const QDateTime due = scheduleDueJob({world.path("home/alice/Set")});
    DaemonRun daemon(world);

    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_EQ(fileContents(world.stored("alice", sent)), "sent");
    const QString trace = TSLocalizedString("DaemonTraceFilePath");
    for (qsizetype i = 0; i < links.size(); ++i) {
        const auto& [state, userFile] = links[i];
        EXPECT_TRUE(
            waitFor([&] { return fileContents(trace).contains("Refused to write " + state.toUtf8()); }, 15))
            << state.toStdString();
        EXPECT_EQ(QFileInfo(state).symLinkTarget(), userFile);
        EXPECT_EQ(fileContents(userFile), before[i]) << userFile.toStdString();
    }
}

} // namespace
