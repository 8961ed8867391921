// The built application's backups against the account's quota, driven by the toolbar's Backup
// button on the test's own display: a classic backup larger than the free quota sends only what
// fits and tells the user the quota is used up; after each backup the main window shows the
// space the account itself says is used, not the run's own sum; after a backup from the button and
// one the daemon runs on schedule it shows the set's size and the next scheduled time as they are.

#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "DateFormat.h"
#include "HostPaths.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "RunSizeCalculation.h"
#include "SchedulesArchive.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

QString quotaShotsFolder() {
    return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/application-quota-on-x/" +
           QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
}

QString quotaAccountFile(const QString& key) {
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    fillers.account = "alice";
    return QDir::cleanPath(ConfiguredPath::resolve(key, fillers));
}

QString quotaSessionLog() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"));
}

QString quotaTraceLog() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
}

// The application's backups of the set in the home folder's "Quota set", started from the
// toolbar; each waits for its run's logout line in the session log.
class ApplicationQuotaOnX : public ApplicationOnXFixture {
protected:
    ApplicationQuotaOnX(RememberedAccount account, const QString& storage)
        : ApplicationOnXFixture(account, quotaShotsFolder()), storageUser(storage) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString setFile = quotaAccountFile("BackupsetPath");
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
        ASSERT_TRUE(BackupSetFile(setFile).write({set}));
        ASSERT_TRUE(QDir().mkpath(set));
        QFile::remove(TSLocalizedString("InteractiveSessionLog"));
    }

    void startApplication() {
        application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList{});
        ASSERT_TRUE(application->started());
        ASSERT_TRUE(
            waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));
    }

    // The Backup button, once more, and the run's end in the session log. The account's listing
    // holds the main window under its busy sheet until it ends, as the user sees.
    void backUpFromTheToolbar() {
        const qsizetype ends = quotaSessionLog().count("alice has logged out");
        std::optional<QPoint> button;
        ASSERT_TRUE(waitFor(
            [&] { return (button = placeOf(shots + "/main-window.txt", "onBackup:")).has_value(); }, 60));
        ASSERT_TRUE(listingSheetGone());
        xdotool({"windowfocus", "--sync", window});
        clickAt(window, *button);
        ASSERT_TRUE(waitFor([&] { return quotaSessionLog().count("alice has logged out") > ends; }, 240))
            << quotaSessionLog().right(3000).toStdString() << "\n"
            << quotaTraceLog().right(3000).toStdString();
    }

    void TearDown() override {
        if (application) {
            ::kill(application->pid(), SIGTERM);
            application->waitForEnd();
        }
        ApplicationOnXFixture::TearDown();
    }

    int storedFileCount() const { return int(filesUnder(world.stored(storageUser, set.mid(1))).size()); }

    const QString storageUser;
    const QString set = HostPaths::homeFolder() + "/Quota set";
    std::unique_ptr<TestChild> application;
    QString window;
};

class ClassicQuotaOnX : public ApplicationQuotaOnX {
protected:
    ClassicQuotaOnX()
        : ApplicationQuotaOnX({.user = "alice",
                               .extra = {{"linkRateKBps", 4096},
                                         {"quotaBytes", qint64(21.5 * 1048576)},
                                         {"quotaUsedBytes", qint64(0.1 * 1048576)}},
                               .computerFolderOff = true},
                              "alice_c") {}
};

// Forty files of 600 KB against 21 MB free: each engine's list is measured by the tool's size run
// before it starts and cut to what fits, counting each file's bytes, so 35 are sent. The run tells
// the user the quota is used up, in the session log and in a sheet.
TEST_F(ClassicQuotaOnX, ABackupLargerThanTheFreeQuotaSendsOnlyWhatFits) {
    for (int index = 0; index < 40; ++index)
        writeText(set + QString("/part %1.bin").arg(index, 2, 10, QChar('0')), randomBytes(600 * 1024));
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    const QString quota = QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", "alice"));
    ASSERT_TRUE(waitFor([&] { return std::abs(QuotaFile(quota).read().total - 21.5) < 0.01; }, 60))
        << "the login stores the account's quota: " << QuotaFile(quota).read().total;
    backUpFromTheToolbar();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(storedFileCount(), 35) << quotaSessionLog().right(3000).toStdString();
    QStringList sizeRuns;
    for (const QStringList& run : world.toolRuns())
        if (run.contains("-j") || run.contains("-J"))
            sizeRuns << (run.contains("-j") ? "-j " : "-J ") + run.filter("--files-from=").value(0);
    sizeRuns.sort();
    EXPECT_EQ(sizeRuns, (QStringList{"-J --files-from=" + quotaAccountFile("SourceBFilePath"),
                                     "-j --files-from=" + quotaAccountFile("SourceAFilePath")}))
        << "one size run of each engine, each on its own list";
    EXPECT_TRUE(quotaSessionLog().contains("exceeded the allocated quota limit"))
        << quotaSessionLog().toStdString();
    EXPECT_FALSE(quotaSessionLog().contains("Successfully completed backup"));
    EXPECT_TRUE(waitFor([] { return !visibleWindow("Quota Exceeded").isEmpty(); }, 30))
        << "the user is told the quota is used up";
}

// A classic account with room for its set, whose set grew since the daemon last measured it: the
// list of the set's sizes still holds the older figure.
class ClassicFiguresOnX : public ApplicationQuotaOnX {
protected:
    ClassicFiguresOnX() : ApplicationQuotaOnX({.user = "alice", .computerFolderOff = true}, "alice_c") {}

    void SetUp() override {
        ApplicationQuotaOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeText(set + "/first.bin", randomBytes(700 * 1024));
        writeText(set + "/second.bin", randomBytes(500 * 1024));
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(sizeList).path()));
        ASSERT_TRUE(PropertyList::write(sizeList, QVariantMap{{set, "1000"}}));
    }

    // The list holds the set's size as it is now, and the main window shows it also once the
    // quota's timer has read the list back twice.
    void expectTheSetsSizeShown() {
        EXPECT_TRUE(waitFor(
            [&] {
                return PropertyList::readDictionary(sizeList).value(set).toString() ==
                       QString::number(setBytes());
            },
            60))
            << PropertyList::readDictionary(sizeList).value(set).toString().toStdString();
        const qsizetype polls = quotaTraceLog().count("pollBackupSetChange");
        EXPECT_TRUE(waitFor([&] { return quotaTraceLog().count("pollBackupSetChange") >= polls + 2; }, 90));
        const QString shown = "text:" + TSUtility::formatedFileSizeAsString(double(setBytes())) + "\t";
        EXPECT_TRUE(waitFor(
            [&] {
                const QStringList lines = shotLines(shots + "/main-window.txt");
                return std::any_of(lines.cbegin(), lines.cend(),
                                   [&](const QString& line) { return line.startsWith(shown); });
            },
            30))
            << shown.toStdString() << "\n"
            << shotLines(shots + "/main-window.txt").join('\n').toStdString();
    }

    // What the schedule strip says, as the main window's latest shot lists it.
    QString scheduleStrip() const {
        for (const QString& line : shotLines(shots + "/main-window.txt"))
            if (line.startsWith("text:Next scheduled transfer time"))
                return line.section('\t', 0, 0);
        return {};
    }

    // The set as the application and the daemon measure it, its folders counted too.
    qint64 setBytes() const {
        return qint64(RunSizeCalculation::walkedSize(set, [] { return true; }));
    }

    const QString sizeList = quotaAccountFile("BackupsetSizePath");
};

// After the Backup button's run and after a scheduled run the main window shows the set's size as it
// is now, never the list's older figure, and after the scheduled run the strip says when the job runs
// next, not when it just ran.
TEST_F(ClassicFiguresOnX, AfterEachRunTheWindowShowsTheSetsSizeAndTheNextTimeAsTheyAre) {
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    backUpFromTheToolbar();
    ASSERT_FALSE(HasFatalFailure());
    expectTheSetsSizeShown();
    QImage(shots + "/main-window.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-main-window-after-button-run.png");

    // The account's daily job, due half a minute ago, run by the daemon.
    const QDateTime due = wholeSeconds(QDateTime::currentDateTime().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        items.removeIf([](const NorvaneScheduleItem& item) { return item.username() == "alice_c"; });
        NorvaneScheduleItem job = scheduledJob(due, 2, quotaAccountFile("BackupsetPath"), "alice_c");
        job.setNorvaneUserName("alice");
        job.setPassword(tessaryExtension::encryptedString("store-pw"));
        items.append(job);
        return true;
    }));
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
            return !items.isEmpty() && items.last().scheduleTime() == due.addDays(1);
        },
        240))
        << scheduleSessionText().right(3000).toStdString() << quotaTraceLog().right(3000).toStdString();
    const QString next = "text:Next scheduled transfer time : " +
                         DateFormat::format(due.addDays(1), "%a %b %d %Y %I:%M:%S %p");
    EXPECT_TRUE(waitFor([&] { return scheduleStrip() == next; }, 60)) << scheduleStrip().toStdString() << "\n"
                                                                      << next.toStdString();
    expectTheSetsSizeShown();
    QImage(shots + "/main-window.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-main-window-after-scheduled-run.png");
}

// The account's daily job comes due while the application and the daemon run: the strip says the
// job's time while it waits and while it runs, and the next day's as soon as the run has ended.
TEST_F(ClassicFiguresOnX, TheStripSaysTheNextTimeAsSoonAsAJobThatCameDueHasRun) {
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    DaemonRun daemon(world);
    const QDateTime due = wholeSeconds(QDateTime::currentDateTime().addSecs(90));
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        items.removeIf([](const NorvaneScheduleItem& item) { return item.username() == "alice_c"; });
        NorvaneScheduleItem job = scheduledJob(due, 2, quotaAccountFile("BackupsetPath"), "alice_c");
        job.setNorvaneUserName("alice");
        job.setPassword(tessaryExtension::encryptedString("store-pw"));
        items.append(job);
        return true;
    }));
    const auto strip = [](const QDateTime& time) {
        return "text:Next scheduled transfer time : " + DateFormat::format(time, "%a %b %d %Y %I:%M:%S %p");
    };
    EXPECT_TRUE(waitFor([&] { return scheduleStrip() == strip(due); }, 60)) << scheduleStrip().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
            return !items.isEmpty() && items.last().scheduleTime() == due.addDays(1);
        },
        300))
        << scheduleSessionText().right(3000).toStdString() << quotaTraceLog().right(3000).toStdString();
    EXPECT_TRUE(waitFor([&] { return scheduleStrip() == strip(due.addDays(1)); }, 30))
        << scheduleStrip().toStdString();
    QImage(shots + "/main-window.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-main-window-after-job-came-due.png");
}

class ClassicThirtyMegabyteQuotaOnX : public ApplicationQuotaOnX {
protected:
    ClassicThirtyMegabyteQuotaOnX()
        : ApplicationQuotaOnX({.user = "alice",
                               .extra = {{"quotaBytes", qint64(30 * 1048576)}, {"quotaUsedBytes", 0}},
                               .computerFolderOff = true},
                              "alice_c") {}
};

// 1,900 files of 1 KB and sixty files of 1 MB after them: each list is measured and cut to the free
// quota before its engine starts. The large files compress to almost nothing on the wire, but they
// use the quota by their size: the run stops at the 30 MB quota and says so, never that it completed.
TEST_F(ClassicThirtyMegabyteQuotaOnX, EveryListIsCutToTheFreeQuotaAndTheRunStopsThere) {
    for (int index = 0; index < 1900; ++index)
        writeText(set + QString("/Small/part %1/file %2.txt").arg(index % 8).arg(index),
                  QByteArray(1024, 's'));
    for (int index = 0; index < 60; ++index)
        writeText(set + QString("/Large/file %1.txt").arg(index), QByteArray(1 << 20, 'l'));
    ASSERT_TRUE(BackupSetFile(quotaAccountFile("BackupsetPath")).write({set + "/Small", set + "/Large"}));
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    const QString quota = QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", "alice"));
    ASSERT_TRUE(waitFor([&] { return std::abs(QuotaFile(quota).read().total - 30) < 0.01; }, 60))
        << "the login stores the account's quota: " << QuotaFile(quota).read().total;
    backUpFromTheToolbar();
    ASSERT_FALSE(HasFatalFailure());

    qint64 storedBytes = 0;
    for (QDirIterator it(world.stored(storageUser, set.mid(1)), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        storedBytes += QFileInfo(it.next()).size();
    EXPECT_LE(storedBytes, qint64(30 * 1048576)) << quotaSessionLog().right(3000).toStdString();
    EXPECT_GT(storedBytes, qint64(20 * 1048576)) << "the small files and what fits of the large ones";
    EXPECT_TRUE(quotaSessionLog().contains("exceeded the allocated quota limit"))
        << quotaSessionLog().right(3000).toStdString();
    EXPECT_FALSE(quotaSessionLog().contains("Successfully completed backup"));
    EXPECT_FALSE(
        quotaTraceLog().contains("sendNotificationReports: Interactive backup completed successfully"));
}

class OrkaQuotaOnX : public ApplicationQuotaOnX {
protected:
    OrkaQuotaOnX()
        : ApplicationQuotaOnX(
              {.kind = RememberedAccount::Kind::Orka, .user = "alice", .computerFolderOff = true}, "alice") {}

    // The account's own figure of its used space, as its quota command and details answer it.
    void accountUses(qint64 bytes) {
        QVariantMap table = PropertyList::readDictionary(world.storage() + "/accounts.plist");
        QVariantMap account = table.value(storageUser).toMap();
        account.insert("quotaUsedBytes", bytes);
        world.putAccount(storageUser, account);
    }

    // What the main window's quota shows once its figures were asked again, as the user sees it.
    QString shownUsedSpace(const QString& expected) const {
        const QString listing = shots + "/quota-recalculated.txt";
        waitFor([&] { return shotLines(listing).join('\n').contains("text:" + expected); }, 60);
        return shotLines(listing).join('\n');
    }
};

// The account holds more than the run sent (other computers, earlier backups): after each backup
// the main window and the stored quota say what the account says it uses, the second time too.
TEST_F(OrkaQuotaOnX, AfterEachBackupTheMainWindowShowsTheSpaceTheAccountUses) {
    writeText(set + "/first.bin", randomBytes(300 * 1024));
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    const QString quota = QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", "alice"));

    for (const qint64 used : {qint64(672960478), qint64(702960478)}) {
        accountUses(used);
        backUpFromTheToolbar();
        ASSERT_FALSE(HasFatalFailure());
        const QString expected = TSUtility::formatedFileSizeAsString(double(used));
        EXPECT_TRUE(shownUsedSpace(expected).contains("text:" + expected))
            << expected.toStdString() << "\n"
            << shownUsedSpace(expected).toStdString();
        EXPECT_TRUE(
            waitFor([&] { return std::abs(QuotaFile(quota).read().used - used / 1048576.0) < 0.01; }, 30))
            << QuotaFile(quota).read().used;
        writeText(set + "/second.bin", randomBytes(200 * 1024));
    }
}

class OrkaHardQuotaOnX : public ApplicationQuotaOnX {
protected:
    OrkaHardQuotaOnX()
        : ApplicationQuotaOnX(
              {.kind = RememberedAccount::Kind::Orka,
               .user = "alice",
               .extra = {{"linkRateKBps", 4096}, {"quotaBytes", qint64(12 * 1048576)}, {"quotaUsedBytes", 0}},
               .computerFolderOff = true},
              "alice") {}

    // The run records the account's log folders hold.
    QStringList runRecords() const {
        QStringList found;
        QDirIterator records(world.stored(storageUser, "backup_restore_logs_do_not_delete"), {"*.xml"},
                             QDir::Files, QDirIterator::Subdirectories);
        while (records.hasNext())
            found << tessaryExtension::loadStringFromFile(records.next());
        return found;
    }
};

// Thirty files of 600 KB against an Orka account of 12 MB that holds 6 MB the service does not
// count yet: the application starts the run with room for all of them, and the storage refuses
// the files over its limit part-way through. The run stops both engines, says why in the session
// log and in a sheet, is no success, and its record reaches the account.
TEST_F(OrkaHardQuotaOnX, AHardQuotaReachedMidRunStopsTheRunAndSaysSo) {
    for (int index = 0; index < 30; ++index)
        writeText(set + QString("/part %1.bin").arg(index, 2, 10, QChar('0')), randomBytes(600 * 1024));
    writeText(world.stored(storageUser, "earlier/kept.bin"), randomBytes(6 * 1024 * 1024));
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    backUpFromTheToolbar();
    ASSERT_FALSE(HasFatalFailure());

    // This computer's folder on the account holds what the storage took.
    const int stored = int(filesUnder(world.stored(storageUser, "")).filter("Quota set/part ").size());
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 30);
    EXPECT_TRUE(quotaSessionLog().contains("One or more files could not be transferred. Reason: You have "
                                           "exceeded the allocated quota limit."))
        << quotaSessionLog().right(3000).toStdString();
    EXPECT_TRUE(quotaSessionLog().contains("Number of files backed up: " + QString::number(stored) + " "));
    EXPECT_FALSE(quotaSessionLog().contains("Successfully completed backup"));
    const QString sheet = shots + "/sheet Quota Exceeded.txt";
    EXPECT_TRUE(waitFor(
        [&] {
            return shotLines(sheet).join('\n').contains(
                "text:You have utilized the allocated quota. To continue the backup of your data, click the "
                "'Upgrade' button to upgrade your account.");
        },
        30))
        << "the user is told the quota is used up: " << shotLines(sheet).join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return toolProcessesOf(world).isEmpty(); }, 60)) << "both engines stopped";
    // A run stopped by the quota is recorded as a failure, with no summary of its own.
    EXPECT_TRUE(waitFor([&] { return !runRecords().filter("<status>Failure</status>").isEmpty(); }, 60))
        << runRecords().join('\n').toStdString();
}

} // namespace
