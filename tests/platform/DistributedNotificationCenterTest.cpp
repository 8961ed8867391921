/*
 * Checks that notifications posted by name on a bus reach the observers of that name, in order and
 * with their object text, and stop when the observation ends. In the fixture, program() opens a
 * connection for each simulated program and record() adds an observer that appends to one shared
 * list. Delivery is asynchronous, so a case waits with receivedAll() for what must arrive, and
 * calls settle() before it claims that nothing else did.
 */
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "PrivateBus.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

// Each case has a bus of its own (tests/support/worlds/PrivateBus), standing in for the user's session
// bus: the programs of a case are connections to it, and nothing reaches a real session.

namespace {

class DistributedNotificationCenterTest : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(root);
        ASSERT_FALSE(bus->address().isEmpty());
    }
    void TearDown() override {
        // Qt keeps named connections for the whole process. One left open would be handed to the
        // next case that asks for the same name, still tied to this case's bus.
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // One program of the session: a connection of its own to the bus.
    QDBusConnection program(const QString& name) {
        // Noted so that TearDown closes it. Names must differ within a case, since asking for the
        // same name again returns the same connection.
        connections << name;
        return QDBusConnection::connectToBus(bus->address(), name);
    }

    // "name:object" of each notification the receiver observes, in the order they arrive.
    void record(DistributedNotificationCenter& center, QObject* receiver, const QString& name) {
        // The callback outlives this call, so it holds its own copy of the name. It also writes
        // into the fixture, and the receiver decides how long it stays active.
        EXPECT_TRUE(center.addObserver(
            receiver, name, [this, name](const QString& object) { received << name + ":" + object; }));
    }

    // Reaching the count does not show that nothing more follows; for that, settle and compare the
    // whole list.
    bool receivedAll(qsizetype count) {
        return EventWait::until([&] { return received.size() >= count; }, 20000);
    }

    // Posts a last notification and waits for it: everything posted before has arrived by then.
    void settle(DistributedNotificationCenter& poster, DistributedNotificationCenter& observer) {
        // The bus keeps the order of messages from one sender, so the marker vouches only for
        // earlier posts of this poster. The marker is local, which ends its observation on return,
        // so the reference to seen is not used afterwards.
        QObject marker;
        bool seen = false;
        observer.addObserver(&marker, "settled", [&seen](const QString&) { seen = true; });
        ASSERT_TRUE(poster.postNotificationName("settled"));
        ASSERT_TRUE(EventWait::until([&] { return seen; }, 20000));
    }

    int argc = 1;
    char name[10] = "dnc-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    QStringList connections;
    QStringList received;
};

// The names the application and the monitor exchange, posted by one program and observed by
// another.
TEST_F(DistributedNotificationCenterTest, ObserversGetTheNotificationsOfTheirNamesInOrder) {
    DistributedNotificationCenter application(program("application"));
    DistributedNotificationCenter monitor(program("monitor"));
    ASSERT_TRUE(application.isConnected());
    ASSERT_TRUE(monitor.isConnected());
    // Observers have to be in place before the first post, because the bus does not store signals
    // for later listeners.
    QObject monitorController;
    for (const char* observed : {"AddCDPItem", "RemoveCDPItem", "ShowRestoreProgress", "HideRestoreProgress"})
        record(monitor, &monitorController, observed);
    QObject applicationController;
    for (const char* observed : {"CDPStateModified", "ShowInteractiveBackupProgress"})
        record(application, &applicationController, observed);

    EXPECT_TRUE(application.postNotificationName("AddCDPItem"));
    // Nobody observes this name, so eight posts leave seven records.
    EXPECT_TRUE(application.postNotificationName("Unobserved"));
    EXPECT_TRUE(monitor.postNotificationName("CDPStateModified", "alice"));
    EXPECT_TRUE(application.postNotificationName("ShowRestoreProgress", "restore 1"));
    EXPECT_TRUE(monitor.postNotificationName("ShowInteractiveBackupProgress"));
    EXPECT_TRUE(application.postNotificationName("HideRestoreProgress"));
    EXPECT_TRUE(application.postNotificationName("RemoveCDPItem"));
    EXPECT_TRUE(application.postNotificationName("AddCDPItem"));
    ASSERT_TRUE(receivedAll(7)) << received.join(", ").toStdString();
    // Both programs have posted, so each direction needs a marker of its own.
    settle(application, monitor);
    settle(monitor, application);
    // The order between two senders is not fixed, so the shared list is split by observer and the
    // order is checked within each part.
    const QStringList monitorSaw = received.filter(QRegularExpression("CDPItem|RestoreProgress"));
    EXPECT_EQ(monitorSaw, QStringList({"AddCDPItem:", "ShowRestoreProgress:restore 1",
                                       "HideRestoreProgress:", "RemoveCDPItem:", "AddCDPItem:"}));
    EXPECT_EQ(received.filter(QRegularExpression("CDPStateModified|ShowInteractive")),
              QStringList({"CDPStateModified:alice", "ShowInteractiveBackupProgress:"}));
    // The two parts hold five and two entries; a total of seven shows that nothing else was
    // recorded.
    EXPECT_EQ(received.size(), 7);
}

TEST_F(DistributedNotificationCenterTest, AProgramsOwnPostReachesItsOwnObservers) {
    // A single connection both posts and observes, so the signal has to come back to its own
    // sender.
    DistributedNotificationCenter center(program("monitor"));
    QObject receiver;
    record(center, &receiver, "CDPStateModified");
    ASSERT_TRUE(center.postNotificationName("CDPStateModified"));
    ASSERT_TRUE(receivedAll(1));
    EXPECT_EQ(received, QStringList({"CDPStateModified:"}));
}

// Any program of the session can post, with or without an object, and a name need not be a
// D-Bus member name.
TEST_F(DistributedNotificationCenterTest, ProgramsOfAnyKindCanPost) {
    ASSERT_FALSE(QStandardPaths::findExecutable("dbus-send").isEmpty());
    DistributedNotificationCenter center(program("application"));
    QObject receiver;
    // Spaces, a colon and an apostrophe are not allowed in a D-Bus member name. The text travels
    // as a string argument of one fixed signal, so it may hold them.
    const QString webName = "Backup set changed on the web: reload, it's new!";
    record(center, &receiver, webName);
    record(center, &receiver, "AddCDPItem");
    // The first post has no object, which is recorded as empty text after the colon. The last
    // carries a number where the name should be and must be ignored, so three posts give two
    // records.
    const QList<QStringList> posts = {
        {"string:" + webName},
        {"string:AddCDPItem", "string:orka user"},
        {"int32:7"},
    };
    for (const QStringList& arguments : posts) {
        QProcess send;
        send.start("dbus-send", QStringList{"--bus=" + bus->address(), "--type=signal",
                                            DistributedNotificationCenter::objectPath,
                                            DistributedNotificationCenter::interfaceName + "." +
                                                DistributedNotificationCenter::signalName} +
                                    arguments);
        // Waiting for each process before starting the next keeps the posts one after another, as
        // the comparison of the list expects.
        ASSERT_TRUE(send.waitForFinished(20000));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(receivedAll(2)) << received.join(", ").toStdString();
    // The ignored post was sent last, so the count of two could be reached before it arrives.
    // Another round trip runs before the exact comparison.
    settle(center, center);
    EXPECT_EQ(received, QStringList({webName + ":", "AddCDPItem:orka user"}));
}

TEST_F(DistributedNotificationCenterTest, ObservationEndsWithItsRemovalOrWithTheReceiver) {
    DistributedNotificationCenter poster(program("application"));
    DistributedNotificationCenter monitor(program("monitor"));
    QObject kept;
    record(monitor, &kept, "AddCDPItem");
    record(monitor, &kept, "RemoveCDPItem");
    // This receiver is destroyed without removeObserver, so its observation has to end by itself.
    auto gone = std::make_unique<QObject>();
    record(monitor, gone.get(), "AddCDPItem");
    gone.reset();
    // Ends one name only; the same receiver goes on observing AddCDPItem.
    monitor.removeObserver(&kept, "RemoveCDPItem");
    // A null receiver must leave the other observations in place, as the next posts show.
    monitor.removeObserver(nullptr);
    poster.postNotificationName("RemoveCDPItem");
    poster.postNotificationName("AddCDPItem");
    settle(poster, monitor);
    // A single entry is kept's. A callback still active for the destroyed receiver would have
    // added a second, identical one.
    EXPECT_EQ(received, QStringList({"AddCDPItem:"}));

    // Without a name, all observations of the receiver end, so the list must stay as it was.
    monitor.removeObserver(&kept);
    poster.postNotificationName("AddCDPItem");
    settle(poster, monitor);
    EXPECT_EQ(received, QStringList({"AddCDPItem:"}));
}

TEST_F(DistributedNotificationCenterTest, TheDefaultCenterIsOnTheSessionBus) {
    // Qt makes the session bus connection once per process, so the address has to be set before
    // the default center is first used.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    // The observer is connected to the private bus explicitly, so an arrival proves that the
    // default center posts on that same bus.
    DistributedNotificationCenter observer(program("application"));
    QObject receiver;
    record(observer, &receiver, "ShowInteractiveBackupProgress");
    ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().isConnected());
    ASSERT_TRUE(
        DistributedNotificationCenter::defaultCenter().postNotificationName("ShowInteractiveBackupProgress"));
    ASSERT_TRUE(receivedAll(1));
    EXPECT_EQ(received, QStringList({"ShowInteractiveBackupProgress:"}));
}

TEST_F(DistributedNotificationCenterTest, WithoutABusNothingIsSentOrReceivedAndTheTraceSaysWhy) {
    // The capture starts before the center is constructed, because the message is expected from
    // the construction itself.
    TraceCapture trace;
    // program() would connect to the working bus, so this connection is made by hand and its name
    // noted for TearDown.
    connections << "nowhere";
    DistributedNotificationCenter center(
        QDBusConnection::connectToBus("unix:path=" + root.path("no-such-bus"), "nowhere"));
    EXPECT_FALSE(center.isConnected());
    EXPECT_TRUE(trace.contains("Distributed notifications cannot be received"));
    QObject receiver;
    EXPECT_FALSE(center.addObserver(&receiver, "AddCDPItem", [](const QString&) {}));
    EXPECT_FALSE(center.postNotificationName("CDPStateModified"));

    DistributedNotificationCenter connected(program("application"));
    // This center has a working bus, so the refusal is due to the empty name alone.
    EXPECT_FALSE(connected.postNotificationName(QString()));
}

} // namespace
