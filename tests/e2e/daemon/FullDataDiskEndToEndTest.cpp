// The disk that holds the programs' data fills up in the middle of the daemon's scheduled run,
// under the daemon and the monitor as a user runs them: the run says that its records could not
// be written, at once on standard error and to the user, and once space returns in its session
// log and in the record the account receives; the run's state is idle after it and the monitor
// no longer offers its progress; the next run completes with whole records. A disk that only the
// run's journals are on fails the run the same way. The monitor's Web Management switch on a
// full disk tells the user that it could not be changed, and stays off. A run whose lists cannot
// be written for a full disk ends at once with its verdict and a record that names the disk.
#include "Clock.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "FakeNotificationService.h"
#include "HostPaths.h"
#include "ManagedWindows.h"
#include "MonitorEndToEnd.h"
#include "OperationStatusFile.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "ShotPlaces.h"
#include "SmallDisk.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kShowProgress = QStringLiteral("Show Progress...");
const QString kRecordsLost =
    QStringLiteral("Unable to write the record of this backup. Reason: The disk that "
                   "holds the application's data is full. Free some space and try again.");

// The files of the account that have reached the storage so far.
int storedFiles(const StandinWorld& world) {
    int count = 0;
    QDirIterator files(world.stored("alice", world.path("home/alice/Large set")), QDir::Files,
                       QDirIterator::Subdirectories);
    for (; files.hasNext(); files.next())
        ++count;
    return count;
}

// Whether the daemon's scheduled run has ended for the other programs: the job waits for its
// next time, the state is idle, the status file names no run and no transfer goes on.
bool runEnded(const StandinWorld& world) {
    const QList<NorvaneScheduleItem> jobs = SchedulesArchive::read();
    return jobs.size() == 1 && jobs[0].scheduleTime() > Clock::now() && schedulerStateCode() == "0" &&
           OperationStatusFile(OperationStatusFile::path())
               .runningUser(OperationStatusFile::Entry::Schedule)
               .isEmpty() &&
           transferProcessesOf(world).isEmpty();
}

bool noticeSays(FakeNotificationService& notifications, const QString& text) {
    const QList<QDBusMessage> calls = notifications.server().calls("Notify");
    return std::any_of(calls.cbegin(), calls.cend(), [&](const QDBusMessage& call) {
        return call.arguments().value(4).toString().contains(text);
    });
}

// The paths of the "Backed up file" lines of a session text.
QStringList backedUpPaths(const QString& text) {
    static const QRegularExpression line("Backed up file: (.*) File Size:");
    QStringList paths;
    for (auto match = line.globalMatch(text); match.hasNext();)
        paths << match.next().captured(1);
    paths.sort();
    return paths;
}

QString newSessionText(const QStringList& before) {
    QString text;
    for (const QString& file : scheduleSessionFiles())
        if (!before.contains(file))
            text += tessaryExtension::loadStringFromFile(file);
    return text;
}

TEST_F(MonitorEndToEnd, ARunWhoseRecordsCannotBeWrittenSaysSoAndTheNextOneAfterSpaceReturnsIsWhole) {
    // Mounted before anything of the programs is written there, a few megabytes: room for a
    // run's lists, logs and databases, and little more.
    SmallDisk disk(HostPaths::applicationSupportFolder(), 6 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    useOrkaAccount(256);
    scheduleSet(160);
    FakeNotificationService notifications(bus->address(), ServerKind::PlainTextOnly);
    ASSERT_TRUE(notifications.registered());
    ASSERT_TRUE(startMonitorWithTray());
    const QString errors = world.path("daemon-errors.log");
    auto daemon = std::make_unique<DaemonRun>(world, std::nullopt, bus->address(), errors);
    ASSERT_TRUE(menuShows(8, kShowProgress, 90)) << scheduleSessionText().toStdString();
    ASSERT_TRUE(waitFor([&] { return storedFiles(world) >= 20; }, 120))
        << scheduleSessionText().toStdString();

    // The disk stays full for the rest of the run, also where the daemon frees a file of its own.
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(waitFor(
        [&] {
            disk.fill();
            return runEnded(world);
        },
        300))
        << schedulerStateCode().toStdString();
    EXPECT_EQ(storedFiles(world), 160) << "the files themselves arrived";
    EXPECT_TRUE(waitFor([&] { return fileContents(errors).contains(kRecordsLost.toUtf8()); }, 30))
        << fileContents(errors).toStdString();
    EXPECT_TRUE(waitFor([&] { return noticeSays(notifications, kRecordsLost); }, 30));
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<DBusMenuClient> client = menu();
            return client && !client->labels().isEmpty() && !client->labels().contains(kShowProgress);
        },
        30))
        << (menu() ? menu()->labels().join(", ").toStdString() : "no menu");
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));

    // Once space returns, the run's verdict reaches its session log, once, and the account
    // receives the run's record, a failure that says why.
    disk.giveBack();
    EXPECT_TRUE(waitFor([&] { return scheduleSessionText().count(kRecordsLost) == 1; }, 60))
        << scheduleSessionText().toStdString();
    const QString recordWords = QStringLiteral("Unable to write the record of this backup");
    EXPECT_TRUE(waitFor([&] { return accountRecords(world, kUser, recordWords).size() == 1; }, 60))
        << accountRecords(world, kUser, "Schedule Backup").join('\n').toStdString();
    const QString record = accountRecords(world, kUser, recordWords).value(0);
    EXPECT_TRUE(record.contains("<status>Failure</status>")) << record.toStdString();
    EXPECT_TRUE(record.contains("<optype>Schedule Backup</optype>")) << record.toStdString();

    const QStringList before = scheduleSessionFiles();
    QStringList added;
    for (int i = 0; i < 5; ++i)
        added << world.makeFile(QString("home/alice/Large set/later/after %1.txt").arg(i), "sent next time");
    ASSERT_TRUE(SchedulesArchive::write(
        {scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), 2, world.path("alice-backupset.plist"))}));
    ASSERT_TRUE(waitFor(
        [&] { return runEnded(world) && newSessionText(before).contains("Successfully completed backup"); },
        180))
        << newSessionText(before).toStdString();
    const QString next = newSessionText(before);
    EXPECT_EQ(backedUpPaths(next), added) << next.toStdString();
    EXPECT_FALSE(next.contains(kRecordsLost)) << next.toStdString();
    EXPECT_EQ(scheduleSessionText().count(kRecordsLost), 1);
    EXPECT_EQ(accountRecords(world, kUser, recordWords).size(), 1);
}

// The disk that holds the run's lists is full before the first one is written: the run stops at
// once, a desktop notice names the full disk, the session log has the reason and the verdict
// (one line for the list that failed, not one per list), and the account receives the run's
// record with the reason; nothing is sent and the job waits for its next time.
TEST_F(MonitorEndToEnd, ARunStoppedByAFullDiskBeforeItsListsEndsWithAVerdictAndSaysWhy) {
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    fillers.account = kUser;
    const QString lists = QDir::cleanPath(ConfiguredPath::resolve("ScheduleBackupFolderPath", fillers));
    // Mounted above the lists' folder, which the daemon removes and makes again at every run.
    SmallDisk disk(QFileInfo(lists).path(), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    useOrkaAccount(256);
    scheduleSet(160);
    FakeNotificationService notifications(bus->address(), ServerKind::PlainTextOnly);
    ASSERT_TRUE(notifications.registered());
    ASSERT_TRUE(disk.fill());
    DaemonRun daemon(world, std::nullopt, bus->address());

    ASSERT_TRUE(waitFor(
        [&] {
            disk.fill();
            return runEnded(world) && scheduleSessionText().contains("Backup failed.");
        },
        180))
        << scheduleSessionText().toStdString();
    const QString reason = QString("Unable to continue backup operation. Reason: The disk that holds the "
                                   "application's data (%1) is full. Free some space and try again.")
                               .arg(lists);
    EXPECT_TRUE(waitFor([&] { return noticeSays(notifications, "(" + lists + ") is full"); }, 30))
        << "the notice names the full disk";
    const QString session = scheduleSessionText();
    EXPECT_EQ(session.count(reason), 1) << session.toStdString();
    EXPECT_EQ(session.count("Backup failed."), 1) << session.toStdString();
    EXPECT_EQ(session.count("Unable to back up "), 1) << session.toStdString();
    EXPECT_FALSE(session.contains("Successfully completed backup"));
    EXPECT_EQ(storedFiles(world), 0);
    EXPECT_TRUE(waitFor([&] { return accountRecords(world, kUser, "is full").size() == 1; }, 60))
        << accountRecords(world, kUser, "Schedule Backup").join('\n').toStdString();
    const QString record = accountRecords(world, kUser, "is full").value(0);
    EXPECT_TRUE(record.contains("<status>Failure</status>")) << record.toStdString();
    EXPECT_TRUE(record.contains("<optype>Schedule Backup</optype>")) << record.toStdString();
}

TEST_F(MonitorEndToEnd, ARunWhoseJournalsCannotBeWrittenSaysItsRecordsCouldNotBeWritten) {
    const QString journals =
        QFileInfo(QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", kUser))).path();
    SmallDisk disk(journals, 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    useOrkaAccount(256);
    scheduleSet(160);
    const QString errors = world.path("daemon-errors.log");
    DaemonRun daemon(world, std::nullopt, bus->address(), errors);
    ASSERT_TRUE(waitFor([&] { return storedFiles(world) >= 20; }, 120))
        << scheduleSessionText().toStdString();

    // The run's journals are written at its end, when the disk is full.
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(waitFor(
        [&] {
            disk.fill();
            return runEnded(world);
        },
        300))
        << schedulerStateCode().toStdString();
    EXPECT_EQ(storedFiles(world), 160) << "the files themselves arrived";
    EXPECT_TRUE(waitFor([&] { return fileContents(errors).contains(kRecordsLost.toUtf8()); }, 30))
        << fileContents(errors).toStdString();
    EXPECT_TRUE(waitFor([&] { return scheduleSessionText().count(kRecordsLost) == 1; }, 30))
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
}

TEST_F(MonitorEndToEnd, TheWebManagementSwitchOnAFullDiskTellsTheUserAndStaysOff) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QString webState = QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
    SmallDisk disk(QFileInfo(webState).path(), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << disk.problem().toStdString();
    ASSERT_TRUE(rememberOrkaLogin());
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(startMonitorWithTray());
    const QString webManagement = QStringLiteral("Web Management");
    const auto switchState = [&]() -> std::optional<int> {
        const std::optional<DBusMenuClient> client = menu();
        const std::optional<DBusMenuClient::Entry> item =
            client ? client->entry(webManagement) : std::nullopt;
        return item && item->enabled ? std::optional<int>(item->toggleState) : std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return switchState().has_value(); }, 30));

    ASSERT_TRUE(click(webManagement));
    QString message;
    ASSERT_TRUE(waitFor([&] { return !(message = visibleWindow("^Norvane for Linux$")).isEmpty(); }, 60))
        << tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath")).toStdString();
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath"))
                    .contains("Shown to the user: Web Management could not be changed. Try again later."));
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(ManagedWindows(display->display())
                    .grab()
                    .save(QString(NORVANE_SCREENSHOT_DIR) + "/monitor-web-management-full-disk.png"));
    EXPECT_EQ(switchState(), std::optional<int>(0));
    EXPECT_FALSE(PropertyList::readDictionary(webState).contains(kUser));
}

} // namespace
