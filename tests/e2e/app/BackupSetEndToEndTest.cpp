// The built application's first login to the account service's stand-in, on an X display and a
// session bus of the test's own: the default backup set from the user's folders, its daily
// schedule, the scheduler window that the manage-schedules request opens where it was left, and
// the daemon's run of that schedule backing the set up.

#include "ApplicationDesktop.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "NorvaneSchedulerController.h"
#include "PrivateBus.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "WebManagementState.h"
#include "XScreen.h"
#include "XvfbDisplay.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

QString accountFile(const char* key, const QString& account) {
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    fillers.account = account;
    return QDir::cleanPath(ConfiguredPath::resolve(QString::fromLatin1(key), fillers));
}

QString home(const QString& relative) {
    return HostPaths::homeFolder() + "/" + relative;
}

// The user's folders: music switched off (the home itself), pictures named but never made.
void makeUserDirs() {
    for (const char* folder : {"Desktop", "Documents", "Videos", "Music"})
        ASSERT_TRUE(QDir().mkpath(home(folder)));
    ASSERT_TRUE(PrivateFolder::ensure(HostPaths::configHome()));
    QFile dirs(HostPaths::configHome() + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
        "XDG_MUSIC_DIR=\"$HOME/\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
}

// The window's frame as xdotool finds it by its title; none while no such window is mapped.
std::optional<QRect> frameOfWindow(const QString& title) {
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("xdotool"),
               {"search", "--onlyvisible", "--name", title, "getwindowgeometry"});
    tool.waitForFinished(10000);
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    const QRegularExpressionMatch position = QRegularExpression("Position: (\\d+),(\\d+)").match(text);
    const QRegularExpressionMatch size = QRegularExpression("Geometry: (\\d+)x(\\d+)").match(text);
    if (!position.hasMatch() || !size.hasMatch())
        return std::nullopt;
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

// The share of the area's pixels that differ between two grabs.
double changedShare(const QImage& before, const QImage& after, const QRect& area) {
    qint64 changed = 0;
    const QRect inside = area.intersected(before.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return inside.isEmpty() ? 0 : double(changed) / (qint64(inside.width()) * inside.height());
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

TEST(BackupSetEndToEnd, TheFirstLoginsSetIsScheduledShownAndBackedUp) {
    if (const QString tool = ApplicationDesktop::missingTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    StandinWorld world;
    ASSERT_TRUE(world.started());
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.started());
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus.address().isEmpty());
    qputenv(bus.environmentVariable(), bus.address().toUtf8());
    qputenv("DISPLAY", xvfb.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");

    QVariantMap account = world.classicAccount("store-pw");
    account.insert("serviceUser", "alice");
    account.insert("servicePassword", "secret");
    // An account of the older kind, whose backups go to the top of the account, where the test
    // looks for them: a newer one's go into this computer's folder.
    account.insert("created", "2009-05-01 08:00:00");
    world.putAccount("alice_c", account);
    makeUserDirs();
    const QString last = QDir::cleanPath(
        TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder()));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(last).path()));
    ASSERT_TRUE(PropertyList::write(
        last, QVariantMap{{"NorvaneUsername", "alice"},
                          {"NorvanePassword", tessaryExtension::encryptedString("secret")},
                          {"RememberDetails", 1},
                          {"ConnectOnLogin", 1}}));
    const QString preferences = accountFile("ApplicationPreferenceFile", "alice");
    ASSERT_TRUE(PropertyList::write(preferences, QVariantMap{{"MgSchWindowPosition", "210 140 700 340"}}));

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString marker = accountFile("LoginCheckilePath", "alice");
    ASSERT_TRUE(waitFor([&] { return tessaryExtension::loadStringFromFile(marker) == "0"; }, 60))
        << marker.toStdString();
    EXPECT_EQ(PropertyList::read(accountFile("BackupsetPath", "alice")),
              QVariant(QVariantList{home("Desktop"), home("Documents"), home("Videos")}));
    const QList<NorvaneScheduleItem> schedules = SchedulesArchive::read();
    ASSERT_EQ(schedules.size(), 1);
    EXPECT_EQ(schedules.at(0).frequency(), 2);
    EXPECT_EQ(schedules.at(0).processReferenceFile(), accountFile("BackupsetPath", "alice"));
    // Web management is switched on last.
    const WebManagementState webManagement(WebManagementState::statePath(), WebManagementState::errorPath());
    EXPECT_TRUE(waitFor([&] { return webManagement.state("alice") == WebManagementState::kOn; }, 30))
        << webManagement.state("alice").toStdString();
    EXPECT_EQ(tessaryExtension::loadStringFromFile(accountFile("LoggedInUserNamesListPath", "alice")),
              "alice");

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(xvfb.display().toLatin1().constData(), &screenNumber));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const xcb_window_t screenRoot = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const QRect wholeScreen(0, 0, 1024, 768);
    const QImage before = grabScreen(connection.get(), screenRoot, wholeScreen);
    ASSERT_FALSE(before.isNull());

    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "backup-set-e2e");
    const QDBusMessage reply =
        client.call(QDBusMessage::createMethodCall(TSLocalizedString("ApplicationBusName"), "/Application",
                                                   "org.norvane.Application", "ManageSchedules"),
                    QDBus::Block, 30000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    std::optional<QRect> frame;
    ASSERT_TRUE(waitFor([&] { return (frame = frameOfWindow("Scheduled Jobs")).has_value(); }, 60));
    EXPECT_EQ(*frame, QRect(210, 140, 700, 340));

    // The window is on top once most of its frame shows something else than the main window did.
    QImage screen;
    EXPECT_TRUE(waitFor(
        [&] {
            screen = grabScreen(connection.get(), screenRoot, wholeScreen);
            return !screen.isNull() && changedShare(before, screen, *frame) > 0.5;
        },
        30));
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    screen.save(QString(NORVANE_SCREENSHOT_DIR) + "/app-scheduler-window-on-x.png");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());

    // The monitor's immediate backup finds the set to back up.
    NorvaneSchedulerController monitorScheduler;
    const std::optional<NorvaneScheduleItem> immediate = monitorScheduler.buildBackupNowItem();
    ASSERT_TRUE(immediate.has_value());
    EXPECT_EQ(immediate->processReferenceFile(), accountFile("BackupsetPath", "alice"));

    // The daemon backs up the set the application made, when its schedule comes due.
    const QString report = home("Documents/report.txt");
    QFile reportFile(report);
    ASSERT_TRUE(reportFile.open(QIODevice::WriteOnly));
    reportFile.write("quarterly figures\n");
    reportFile.close();
    const QDateTime due = wholeSeconds(QDateTime::currentDateTime().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        items.first().setScheduleTime(due);
        return true;
    }));
    {
        DaemonRun daemon(world);
        EXPECT_TRUE(waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() > due; }, 120))
            << scheduleSessionText().toStdString();
        // The transfer writes the file in place: it is whole once it holds every byte.
        EXPECT_TRUE(waitFor(
            [&] {
                return fileContents(world.stored("alice_c", report)) == QByteArray("quarterly figures\n");
            },
            30))
            << scheduleSessionText().toStdString();
    }
    QDBusConnection::disconnectFromBus("backup-set-e2e");
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"})
        qunsetenv(name);
    qunsetenv(bus.environmentVariable());
}

} // namespace
