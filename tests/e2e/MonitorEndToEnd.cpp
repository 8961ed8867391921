/*
 * Surrounds the monitor program with a private session bus and, if a test asks for a tray, an X
 * display and a tray host, then reaches its menu over that bus. SetUp puts the bus address into
 * this process's environment, and the two start methods add the platform variables just before
 * launching. The account and schedule helpers write plain files, so they have no order among
 * themselves. The menu methods build on menu(), which makes a new client per call over one named
 * connection that TearDown closes.
 */
#include "MonitorEndToEnd.h"

#include "ApplicationDesktop.h"

#include "Clock.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kDaily = 2;
const QString kTrayHostConnection = QStringLiteral("tray host");

// The bus connections of the test need an application object; one serves the whole process.
void ensureApplication() {
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // and not locals of this call. An application made elsewhere in the process is kept, as Qt
    // allows just one.
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace

void MonitorEndToEnd::SetUp() {
    ASSERT_TRUE(world.started());
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ensureApplication();
    bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus->address().isEmpty());
    qputenv(bus->environmentVariable(), bus->address().toUtf8());
}

void MonitorEndToEnd::TearDown() {
    // The monitor goes first, while its bus and display still exist. The named connection is
    // closed before the tray host goes, and the display follows. After an early end of SetUp these
    // pointers are null and the resets do nothing.
    monitor.reset();
    QDBusConnection::disconnectFromBus(kTrayHostConnection);
    trayHost.reset();
    display.reset();
    // Spelled out because bus is still null here when SetUp skipped before making it.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
}

QString MonitorEndToEnd::accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

bool MonitorEndToEnd::rememberOrkaLogin() {
    return ApplicationDesktop::rememberLogin(
        QVariantMap{{"NorvaneUsername", kUser},
                    {"TessaryUserName", kUser},
                    {"NorvanePassword", tessaryExtension::encryptedString(kUser + "-secret")},
                    {"UserAtServer", kUser + "@127.0.0.1::tessary"},
                    {"serverName", "127.0.0.1"}});
}

void MonitorEndToEnd::useOrkaAccount(int linkRateKBps) {
    QVariantMap values = world.orkaAccount(kUser + "-secret");
    values.insert("linkRateKBps", linkRateKBps);
    world.putAccount(kUser, values);
    PropertyList::write(accountFile("OrkaUserDetails"), QVariantMap{{"UserName", kUser}});
    PropertyList::write(accountFile("DefaultKeyPath"), QVariantMap{{kUser, "DEFAULT"}});
    const QString details = QDir::cleanPath(
        TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder()));
    QDir().mkpath(QFileInfo(details).path());
    PropertyList::write(details, QVariantMap{{"NorvaneUsername", kUser}});
}

void MonitorEndToEnd::scheduleSet(int files) {
    const QString folder = world.path("home/alice/Large set");
    // The remainder spreads the files: piece 9 lands in "part 1", and 1200 files make 150 in each
    // folder. A failed ASSERT leaves this helper alone, and the calling test runs on.
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(
            writeRandomFile(QString("%1/part %2/piece %3.bin").arg(folder).arg(i % 8).arg(i), 40 * 1024));
    const QString setFile = world.path("alice-backupset.plist");
    PropertyList::write(setFile, QVariantList{folder});
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), kDaily, setFile)}));
}

void MonitorEndToEnd::startMonitorWithoutTray() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    monitor = std::make_unique<TestChild>(NORVANE_MONITOR_PROGRAM, QStringList{});
}

bool MonitorEndToEnd::startMonitorWithTray() {
    // Display and tray host are made together once and kept, so a second call launches another
    // monitor beside the same host.
    if (!display) {
        display = std::make_unique<XvfbDisplay>();
        trayHost = std::make_unique<FakeStatusNotifierWatcher>(bus->address());
    }
    if (!display->started() || !trayHost->registered())
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", display->display().toUtf8());
    // Counted before the launch, because an item from an earlier start may still be listed: with
    // one there already, success takes a second.
    const qsizetype before = trayHost->items().size();
    monitor = std::make_unique<TestChild>(NORVANE_MONITOR_PROGRAM, QStringList{});
    return monitor->started() && waitFor([&] { return trayHost->items().size() > before; }, 60);
}

std::optional<DBusMenuClient> MonitorEndToEnd::menu() const {
    if (!trayHost || trayHost->items().isEmpty())
        return std::nullopt;
    // Qt hands back the existing connection when the name is already in use, so repeated calls
    // share one.
    return DBusMenuClient::ofItem(QDBusConnection::connectToBus(bus->address(), kTrayHostConnection),
                                  trayHost->items().constLast());
}

bool MonitorEndToEnd::menuShows(int index, const QString& label, int seconds) const {
    return waitFor(
        [&] {
            // Asked anew on every poll, since the tray item may register, or its menu change,
            // between two polls. An index past the end reads as an empty label and so does not
            // match a real one.
            const std::optional<DBusMenuClient> client = menu();
            return client && client->labels().value(index) == label;
        },
        seconds);
}

bool MonitorEndToEnd::click(const QString& label) const {
    // One attempt without waiting: false if no item has registered yet, so a test waits with
    // menuShows first.
    const std::optional<DBusMenuClient> client = menu();
    return client && client->click(label);
}
