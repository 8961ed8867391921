/*
 * Sets up a private session bus with two connections, one for the controller to post on and one
 * that collects the names of the notifications arriving. Delivery depends on the event loop, so
 * the application object comes first and tests wait through seen() instead of reading the list at
 * once.
 */
#include "ShellWorld.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <QTest>

QCoreApplication& appCoreTestApp() {
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_appcore";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *instance;
}

void ShellWorld::SetUp() {
    appCoreTestApp();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
    ASSERT_FALSE(bus->address().isEmpty());
    applicationCenter = std::make_unique<DistributedNotificationCenter>(
        QDBusConnection::connectToBus(bus->address(), "application"));
    monitorCenter = std::make_unique<DistributedNotificationCenter>(
        QDBusConnection::connectToBus(bus->address(), "monitor"));
    QObject::connect(monitorCenter.get(), &DistributedNotificationCenter::notificationReceived,
                     [this](const QString& name, const QString&) { posted << name; });
    owner = std::make_unique<QObject>();
}

void ShellWorld::TearDown() {
    // The owner goes while the center given to the controller still exists. The named connections
    // are closed last, so that the next test's connectToBus() opens new ones instead of getting
    // these back. After a skipped setup the pointers are null and the resets do nothing.
    owner.reset();
    applicationCenter.reset();
    monitorCenter.reset();
    QDBusConnection::disconnectFromBus("application");
    QDBusConnection::disconnectFromBus("monitor");
}

NorvaneforMacController& ShellWorld::controller() {
    // Asks init() on every call; tests rely on getting the same controller, with the state they
    // set before.
    return *NorvaneforMacController::init(*applicationCenter, owner.get());
}

void ShellWorld::fillSession(const QString& user, bool orka, const QString& quotaBytes) {
    NorvaneforMacController& shell = controller();
    AccountSession& session = shell.session();
    session.gNorvaneUserName = user;
    session.gNorvanePassword = "secret";
    session.gNorvaneQuota = quotaBytes;
    session.gServerName = "storage.example";
    // The storage name differs from the login name, "alice" giving "alice-storage", so a mix-up of
    // the two shows.
    shell.setCurrentTessaryUserName(user + "-storage");
    shell.setOrkaUserStatus(orka, false);
}

bool ShellWorld::seen(const QString& notification) {
    // Returns at once if the name arrived earlier, since the list is not emptied between calls.
    return QTest::qWaitFor([&] { return posted.contains(notification); }, TestTime::scaled(10000));
}
