/*
 * Builds the surroundings in which the monitor's controller runs under test and takes them down
 * again. Two notification centers, one for the monitor and one for the application, talk over a
 * private bus through separate named connections, while the account's files lie under the
 * temporary root. SetUp prepares all this but no controller; monitor() makes and starts that on
 * first use, so a test can change the files beforehand.
 */
#include "MonitorWorld.h"

#include "Clock.h"
#include "EventWait.h"
#include "NorvaneScheduleItem.h"
#include "OperationStatusFile.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

void MonitorWorld::SetUp() {
    // The skip returns at once and leaves the bus and both centers null.
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
    ASSERT_FALSE(bus->address().isEmpty());
    monitorCenter = std::make_unique<DistributedNotificationCenter>(
        QDBusConnection::connectToBus(bus->address(), "monitor"));
    applicationCenter = std::make_unique<DistributedNotificationCenter>(
        QDBusConnection::connectToBus(bus->address(), "application"));
    QObject::connect(applicationCenter.get(), &DistributedNotificationCenter::notificationReceived,
                     [this](const QString& name, const QString&) { posted << name; });
    login("alice");
}

// Runs after a skipped SetUp too, when the pointers are still empty. The controller was given a
// reference to monitorCenter and so goes first; the named connections are closed once their users
// are gone. The fixed time is static and would otherwise carry over into the next test.
void MonitorWorld::TearDown() {
    controller.reset();
    monitorCenter.reset();
    applicationCenter.reset();
    QDBusConnection::disconnectFromBus("monitor");
    QDBusConnection::disconnectFromBus("application");
    Clock::setFixedNow(QDateTime());
}

NorvaneMonitorController& MonitorWorld::monitor() {
    if (!controller) {
        // The name "monitor" is already connected, so Qt hands back the connection that
        // monitorCenter uses.
        controller = std::make_unique<NorvaneMonitorController>(
            *monitorCenter, QDBusConnection::connectToBus(bus->address(), "monitor"));
        // Connected before start(), so an alert raised while starting is recorded as well.
        QObject::connect(controller.get(), &NorvaneMonitorController::alertRequested,
                         [this](const QString&, const QString& text) { alerts << text; });
        controller->start(root.path("bin/norvane-monitor"));
    }
    return *controller;
}

DistributedNotificationCenter& MonitorWorld::application() {
    return *applicationCenter;
}

// A failed assertion here ends only this helper; the calling test runs on, marked as failed.
void MonitorWorld::post(const QString& notification) {
    ASSERT_TRUE(applicationCenter->postNotificationName(notification));
}

// D-Bus delivers one sender's messages in order, so once the marker arrives, the application's
// earlier posts have arrived too. The count of 2 is one delivery to each center, the sender's own
// included.
void MonitorWorld::settle() {
    QObject marker;
    int seen = 0;
    monitorCenter->addObserver(&marker, "settled", [&seen](const QString&) { ++seen; });
    applicationCenter->addObserver(&marker, "settled", [&seen](const QString&) { ++seen; });
    ASSERT_TRUE(applicationCenter->postNotificationName("settled"));
    ASSERT_TRUE(EventWait::until([&] { return seen == 2; }, 20000));
}

void MonitorWorld::login(const QString& user) {
    writeDictionary(path(NorvaneMonitorController::kLastUserLoginDetailsFilePath),
                    {{"NorvaneUsername", user}, {"Username", user}, {"TessaryUserName", user}});
}

void MonitorWorld::writeDictionary(const QString& file, const QVariantMap& values) {
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(PropertyList::write(file, values));
}

// Reads the table and writes it back whole, so the other entries survive.
void MonitorWorld::configure(const QString& key, const QString& value) {
    QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
    table.insert(key, value);
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
}

// Without a user the format comes back unfilled. With one, cleanPath also resolves "..", so a name
// such as "../alice" gives the folder it would really lead to.
QString MonitorWorld::path(int index, const QString& user) const {
    const QString format = NorvaneMonitorController::pathForApplicationFile(index);
    return user.isEmpty() ? format : QDir::cleanPath(PathTemplate::fill(format, {user}));
}

// Writes to alice's file whoever is logged in. The values are variants so that a test can store
// something that is no number.
void MonitorWorld::writeQuota(const QVariant& total, const QVariant& used) {
    writeDictionary(path(NorvaneMonitorController::kUserDetailsPath, "alice"),
                    {{QuotaFile::kTotalQuotaSize, total}, {QuotaFile::kUsedQuotaSize, used}});
}

void MonitorWorld::setInteractiveBackup(const QString& user) {
    ASSERT_TRUE(OperationStatusFile(path(NorvaneMonitorController::kApplicationStatusPath))
                    .setRunningUser(OperationStatusFile::Entry::Interactive, user));
}

// Adds to the jobs already archived, so repeated calls pile up.
void MonitorWorld::addSchedule(const QString& user, int status) {
    QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user);
    item.setStatus(status);
    items.append(item);
    ASSERT_TRUE(SchedulesArchive::write(items));
}

QString MonitorWorld::monitorTrace() const {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath"));
}
