// The built monitor's menu commands that reach outside it, clicked over the bus as the desktop's
// panel does: the page or program each opens (the desktop's opener is a stand-in that records
// what it is given), the message it shows instead, the question it asks before it opens the
// installer's page, and the immediate backup it refuses while the same user's interactive backup
// runs. Each brand as its package configures it.
#include "AccountUpgradePage.h"
#include "BackupSetFile.h"
#include "DBusMenuClient.h"
#include "EventWait.h"
#include "FakeStatusNotifierWatcher.h"
#include "HostPaths.h"
#include "MainThreadWatchdog.h"
#include "OperationStatusFile.h"
#include "OtherProgramLock.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulerState.h"
#include "SchedulesArchive.h"
#include "SharedFileChange.h"
#include "ShotPlaces.h"
#include "StandinServices.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "TestTime.h"
#include "WindowThreadGaps.h"
#include "XDesktopSession.h"
#include "tessaryExtension.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Brand {
    const char* name;
    const char* product;
    const char* helpFolder;
    // How the version check names the brand to the account service.
    const char* application;
    const char* installerPage;
};

QString text(const QString& file) {
    return tessaryExtension::loadStringFromFile(file);
}

class MonitorCommandsOnX : public testing::TestWithParam<Brand> {
protected:
    MonitorCommandsOnX() : root(GetParam().name) {}

    void SetUp() override {
        if (!XDesktopSession::isAvailable())
            GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
        desktop = std::make_unique<XDesktopSession>(root);
        ASSERT_TRUE(desktop->started());
        app = std::make_unique<QApplication>(argc, argv);
        installOpener();
        watcher = std::make_unique<FakeStatusNotifierWatcher>(desktop->busAddress());
        ASSERT_TRUE(watcher->registered());
    }
    void TearDown() override {
        monitor.reset();
        stopApplication();
        QDBusConnection::disconnectFromBus("tray host");
        watcher.reset();
        qputenv("PATH", path);
        app.reset();
        desktop.reset();
    }

    // The desktop's opener of pages and files, first on the monitor's search path: each address
    // it is given becomes a line of opened().
    void installOpener() {
        const QString folder = root.path("desktop-programs");
        QDir().mkpath(folder);
        QFile opener(folder + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$NORVANE_ROOT/opened.txt\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(folder) + ":" + path);
    }
    QStringList opened() const { return text(root.path("opened.txt")).split('\n', Qt::SkipEmptyParts); }

    void login() {
        const QString details = QDir::cleanPath(
            PathTemplate::fill(TSLocalizedString("LastUserLoginDetailsFilePath"), {HostPaths::homeFolder()}));
        QDir().mkpath(QFileInfo(details).path());
        ASSERT_TRUE(PropertyList::write(
            details,
            QVariantMap{{"NorvaneUsername", "alice"}, {"Username", "alice"}, {"TessaryUserName", "alice"}}));
    }
    static QString accountFile(const char* key) {
        return QDir::cleanPath(PathTemplate::fill(TSLocalizedString(key), {"alice"}));
    }

    void startMonitor() {
        monitor = std::make_unique<TestChild>(NORVANE_MONITOR_PROGRAM, QStringList{});
        ASSERT_TRUE(monitor->started());
        ASSERT_TRUE(EventWait::until([&] { return !watcher->items().isEmpty(); }, 60000))
            << "the monitor registered no tray item";
        menu = DBusMenuClient::ofItem(QDBusConnection::connectToBus(desktop->busAddress(), "tray host"),
                                      watcher->items().constFirst());
        ASSERT_TRUE(menu);
        ASSERT_TRUE(EventWait::until([&] { return menu->labels().contains("Upgrade Account"); }, 30000));
    }
    QString trace() const { return text(TSLocalizedString("MonitorTraceFilePath")); }
    bool told(const QString& message) const {
        return EventWait::until([&] { return trace().contains("Shown to the user: " + message); }, 30000);
    }
    // The screen once two grabs agree, saved for a person to look at.
    void saveScreen(const QString& name) const {
        QImage shot;
        EventWait::until(
            [&] {
                const QImage previous = shot;
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                return shot == previous;
            },
            10000);
        QDir().mkpath(NORVANE_SCREENSHOT_DIR);
        EXPECT_TRUE(
            shot.save(QString(NORVANE_SCREENSHOT_DIR) + "/monitor-" + name + "-" + GetParam().name + ".png"));
    }

    // A question or message of the monitor's on the screen, titled with the brand.
    QString brandWindow() const {
        return visibleWindow("^" + QRegularExpression::escape(GetParam().product) + "$");
    }
    // The version check chosen in the menu, and the question it brings up once it is mapped.
    QString checkForUpdates() const {
        QString window;
        if (menu->click("Check for Updates..."))
            EventWait::until([&] { return !(window = brandWindow()).isEmpty(); }, 60000);
        return window;
    }
    // The key given to the window as the user presses it there; true once the window is gone.
    bool answer(const QString& window, const char* key) const {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "--clearmodifiers", key});
        return EventWait::until([&] { return brandWindow().isEmpty(); }, 30000);
    }

    QString launchTitle() const { return QString("Launch ") + GetParam().product; }
    std::optional<bool> launchEnabled() const {
        const std::optional<DBusMenuClient::Entry> entry = menu->entry(launchTitle());
        return entry ? std::optional<bool>(entry->enabled) : std::nullopt;
    }
    qint64 applicationPid() const { return text(root.path("application-started")).trimmed().toLongLong(); }
    void stopApplication() {
        if (const qint64 pid = applicationPid(); pid > 0 && processRuns(pid))
            ::kill(pid_t(pid), SIGTERM);
    }

    int argc = 1;
    char name[20] = "test_monitorwindows";
    char* argv[1] = {name};
    TempRoot root;
    const QByteArray path = qgetenv("PATH");
    std::unique_ptr<XDesktopSession> desktop;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<TestChild> monitor;
    std::optional<DBusMenuClient> menu;
};

// The page the daemon's quota notice opens too, whole: one scheme, the account's server, the
// account and its used quota in bytes. Without a login, the user is told what to do instead.
TEST_P(MonitorCommandsOnX, UpgradeAccountOpensTheAccountsPageOrSaysToLogInFirst) {
    startMonitor();
    ASSERT_TRUE(menu->click("Upgrade Account"));
    const QString message = TSLocalizedString("UpgradeAccountLoginMessage");
    ASSERT_NE(message, "UpgradeAccountLoginMessage");
    EXPECT_TRUE(told(message)) << trace().toStdString();
    saveScreen("upgrade-without-login");
    EXPECT_TRUE(opened().isEmpty());

    login();
    ASSERT_TRUE(QuotaFile(accountFile("UserDetailsPath")).store(2048.0, 1.5));
    ASSERT_TRUE(menu->click("Upgrade Account"));
    ASSERT_TRUE(EventWait::until([&] { return opened().size() == 1; }, 30000)) << trace().toStdString();
    const QString page = opened().constFirst();
    if (QString(GetParam().name) == "norvane") {
        EXPECT_EQ(
            page,
            "https://127.0.0.1:8443/norvanee/jsp/NVEUpgradeApp.jsp?username=alice&quota=1572864.000000");
        EXPECT_EQ(QUrl(page), AccountUpgradePage::upgradePage("alice", 1.5));
    } else {
        EXPECT_EQ(page, "https://www.tessary.example/charginghelp_new.htm");
    }
}

// The item is offered while the application does not run; it starts the configured program,
// which the item then no longer offers until the program ends.
TEST_P(MonitorCommandsOnX, LaunchStartsTheApplicationAndIsOfferedOnlyWhileItIsNotRunning) {
    const QString application = HostPaths::programsFolder() + "/norvane";
    QDir().mkpath(HostPaths::programsFolder());
    ASSERT_TRUE(QFile::copy(NORVANE_TEST_APPLICATION, application));
    QFile::setPermissions(application, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    startMonitor();
    ASSERT_EQ(launchEnabled(), std::optional<bool>(true)) << menu->labels().join(" | ").toStdString();

    ASSERT_TRUE(menu->click(launchTitle()));
    ASSERT_TRUE(EventWait::until([&] { return applicationPid() > 0; }, 30000)) << trace().toStdString();
    EXPECT_TRUE(processRuns(applicationPid()));
    EXPECT_TRUE(EventWait::until([&] { return launchEnabled() == std::optional<bool>(false); }, 30000));

    stopApplication();
    EXPECT_TRUE(EventWait::until([&] { return launchEnabled() == std::optional<bool>(true); }, 30000));
}

// The brand's help book, as the package installs it beside the configuration tables.
TEST_P(MonitorCommandsOnX, HelpOpensTheBrandsHelpPage) {
    const QString page = HostPaths::resourcesFolder() + "/" + GetParam().helpFolder + "/index.html";
    QDir().mkpath(QFileInfo(page).path());
    QFile help(page);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html><body>Help</body></html>\n");
    help.close();
    startMonitor();
    ASSERT_TRUE(menu->click("Help"));
    ASSERT_TRUE(EventWait::until([&] { return !opened().isEmpty(); }, 30000)) << trace().toStdString();
    EXPECT_EQ(opened(), QStringList{QUrl::fromLocalFile(page).toString()});
}

// A second backup of the same set beside the running one is refused and nothing is queued; the
// interactive backup of another account of the computer does not stand in the way.
TEST_P(MonitorCommandsOnX, BackupNowWaitsForTheSameUsersInteractiveBackup) {
    login();
    ASSERT_TRUE(BackupSetFile(accountFile("BackupsetPath")).write({HostPaths::homeFolder() + "/Documents"}));
    const OperationStatusFile status(OperationStatusFile::path());
    ASSERT_TRUE(status.setRunningUser(OperationStatusFile::Entry::Interactive, "alice"));
    startMonitor();

    ASSERT_TRUE(menu->click("Backup Now"));
    EXPECT_TRUE(told("Backup is in progress. Wait till it is complete to begin the backup on this machine."))
        << trace().toStdString();
    saveScreen("backup-now-refused");
    EXPECT_FALSE(QFileInfo::exists(SchedulerState::path()));
    EXPECT_TRUE(SchedulesArchive::read().isEmpty());

    ASSERT_TRUE(status.setRunningUser(OperationStatusFile::Entry::Interactive, "bob"));
    ASSERT_TRUE(menu->click("Backup Now"));
    EXPECT_TRUE(EventWait::until(
        [] {
            return SchedulerState(SchedulerState::path()).read() ==
                   SchedulerState::Code::ImmediateBackupQueued;
        },
        30000))
        << trace().toStdString();
    ASSERT_EQ(SchedulesArchive::read().size(), 1);
    EXPECT_EQ(SchedulesArchive::read().constFirst().norvaneUserName(), "alice");
}

// Backup Now while another program holds the Schedules archive's lock: the menu answers all along
// and the monitor's window thread never waits for the lock. A lock that stays taken is told as
// such, naming the archive, never as a missing login or backup set, and nothing is queued; a lock
// let go soon after the click lets the immediate backup join the archive and be queued.
TEST_P(MonitorCommandsOnX, BackupNowNeitherWaitsForTheArchivesLockNorMistakesItForAnotherReason) {
    login();
    ASSERT_TRUE(BackupSetFile(accountFile("BackupsetPath")).write({HostPaths::homeFolder() + "/Documents"}));
    const QString gaps = root.path("monitor-window-thread-gaps");
    qputenv(MainThreadWatchdog::kRecordVariable, QFile::encodeName(gaps));
    startMonitor();
    qunsetenv(MainThreadWatchdog::kRecordVariable);
    const QString busy = SharedFileChange::busyNotice(
        QStringLiteral("The immediate backup was not scheduled"), SchedulesArchive::path());
    // Reads of the menu are answered at once while the click waits for the lock (a generous bound
    // against a loaded machine).
    const auto answersUntil = [&](const std::function<bool()>& done) {
        qint64 slowest = 0;
        const bool reached = EventWait::until(
            [&] {
                QElapsedTimer read;
                read.start();
                EXPECT_TRUE(menu->labels().contains("Backup Now"));
                slowest = std::max(slowest, read.elapsed());
                return done();
            },
            60000);
        EXPECT_LT(slowest, TestTime::scaled(500));
        return reached;
    };
    {
        OtherProgramLock daemon(SchedulesArchive::path());
        ASSERT_TRUE(daemon.held());
        ASSERT_TRUE(menu->click("Backup Now"));
        EXPECT_TRUE(answersUntil([&] { return trace().contains("Shown to the user: " + busy); }))
            << trace().toStdString();
        saveScreen("backup-now-archive-locked");
        EXPECT_FALSE(trace().contains("Please login to the Norvane and configure a backup set"));
        EXPECT_TRUE(SchedulesArchive::read().isEmpty());
        EXPECT_NE(SchedulerState(SchedulerState::path()).read(), SchedulerState::Code::ImmediateBackupQueued);

        ASSERT_TRUE(menu->click("Backup Now"));
        EXPECT_TRUE(answersUntil([&] { return trace().count("Start of scheduleImmeadiateBackup") == 2; }));
        daemon.release();
    }
    EXPECT_TRUE(EventWait::until(
        [] {
            return SchedulerState(SchedulerState::path()).read() ==
                   SchedulerState::Code::ImmediateBackupQueued;
        },
        30000))
        << trace().toStdString();
    ASSERT_EQ(SchedulesArchive::read().size(), 1);
    EXPECT_EQ(SchedulesArchive::read().constFirst().norvaneUserName(), "alice");
    EXPECT_EQ(trace().count("Shown to the user: " + busy), 1) << "the lock let go in time is no failure";
    // Each entry of the monitor's trace stands on a line of its own: no entry's date follows
    // another entry on its line.
    EXPECT_FALSE(trace().contains(QRegularExpression("[^\\n][A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{4} "
                                                     "\\d{2}:\\d{2} [AP]M : ")))
        << trace().right(2000).toStdString();
    EXPECT_TRUE(trace().endsWith('\n'));
    const WindowThreadGaps recorded(gaps);
    std::printf("longest window-thread gap of the monitor: %lld ms\n",
                static_cast<long long>(recorded.longestMs()));
    // A generous bound against a loaded machine: a wait for the lock on the window thread would
    // stand it still for the whole hold.
    EXPECT_LE(recorded.longestMs(), TestTime::scaled(500));
}

// A newer version at the account service is offered in a question that names the brand; No (the
// question's Escape button) leaves it there, Yes (its default button) opens the brand's installer
// page and nothing else. When the latest version is the one installed, the user is told so.
TEST_P(MonitorCommandsOnX, CheckForUpdatesOffersTheBrandsInstallerPage) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const StandinServices service(root.path("account-service"));
    ASSERT_TRUE(service.started());
    QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
    table.insert(service.configuration());
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
    const QString versions = root.path("account-service/versions.plist");
    ASSERT_TRUE(PropertyList::write(versions, QVariantMap{{GetParam().application, "99.0"}}));
    startMonitor();

    QString question = checkForUpdates();
    ASSERT_FALSE(question.isEmpty()) << trace().toStdString();
    saveScreen("update-offered");
    ASSERT_TRUE(answer(question, "Escape"));

    question = checkForUpdates();
    ASSERT_FALSE(question.isEmpty()) << trace().toStdString();
    ASSERT_TRUE(answer(question, "Return"));
    ASSERT_TRUE(EventWait::until([&] { return !opened().isEmpty(); }, 30000)) << trace().toStdString();
    EXPECT_EQ(opened(), QStringList{GetParam().installerPage});

    ASSERT_TRUE(PropertyList::write(versions, QVariantMap{{GetParam().application, "0.1"}}));
    ASSERT_TRUE(menu->click("Check for Updates..."));
    EXPECT_TRUE(told(
        QString("The latest version of %1 is already installed on your computer.").arg(GetParam().product)))
        << trace().toStdString();
    saveScreen("update-none");
    EXPECT_EQ(opened(), QStringList{GetParam().installerPage});
}

INSTANTIATE_TEST_SUITE_P(Brands, MonitorCommandsOnX,
                         testing::Values(Brand{"norvane", "Norvane for Linux", "NorvaneHelp", "NorvaneforMac",
                                               "https://www.norvane.example/downloads/linux/"},
                                         Brand{"tessary", "Tessary for Linux", "TessaryHelp", "TessaryforMac",
                                               "https://www.tessary.example/tswin/downloads/linux/"}),
                         [](const testing::TestParamInfo<Brand>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
