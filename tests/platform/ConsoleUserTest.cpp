/*
 * Checks how the console user and the idle time are derived from logind's answers, using a private
 * bus and a fake logind. A case first points the process at that bus or at a socket that does not
 * exist, then fills the fake's table with an active session and its properties, and compares the
 * name or the idle seconds. The test thread writes the table and the fake's thread reads it, so
 * one mutex guards it.
 */
#include "ConsoleUser.h"
#include "IdleTime.h"
#include "PrivateBus.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

// The system bus connection is made once per process, so every case here runs in a process of
// its own (as CTest runs them) and points DBUS_SYSTEM_BUS_ADDRESS at a bus of its own first.

namespace {

const QString loginRoot = QStringLiteral("/org/freedesktop/login1");
const QString seat0 = QStringLiteral("/org/freedesktop/login1/seat/seat0");
// The path form of session id "2": a leading digit is escaped as an underscore and its hex code,
// and '2' is 0x32.
const QString session2 = QStringLiteral("/org/freedesktop/login1/session/_32");

// Gives a stamp in microseconds, the unit of logind's idle stamps. With the clock at 1000.5 s and
// 90 seconds asked for, the result is 910 * 1000000 + 500000 = 910500000. A negative number of
// seconds gives a stamp in the future. The seconds must not exceed the clock's reading, as a
// negative difference would wrap in the unsigned type.
quint64 microsecondsAgo(clockid_t clock, qint64 seconds) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return quint64(now.tv_sec - seconds) * 1000000 + quint64(now.tv_nsec / 1000);
}

// Answers the property requests of logind's seat and session objects from a table the test
// sets. It runs on a thread of its own, because the code under test blocks the main thread
// while it waits for the answer.
class FakeLogind : public QDBusVirtualObject {
public:
    // logind's ActiveSession is a structure of session id and object path. Only the path varies
    // here; the id stays "2". The path "/" stands for no active session.
    void setActiveSession(const QString& path) {
        QDBusArgument reference;
        reference.beginStructure();
        reference << QStringLiteral("2") << QDBusObjectPath(path);
        reference.endStructure();
        QMutexLocker locker(&mLock);
        mObjects[seat0] = QVariantMap{{"ActiveSession", QVariant::fromValue(reference)}, {"Id", "seat0"}};
    }
    // The properties are stored under session2 whatever session is active, so a different active
    // path leads to no session object.
    void setSession(const QVariantMap& properties) {
        QMutexLocker locker(&mLock);
        mObjects[session2] = properties;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.DBus.Properties")
            return false;
        QMutexLocker locker(&mLock);
        // An unknown path gets an error reply and still counts as handled, so the caller hears at
        // once instead of waiting for a timeout.
        if (!mObjects.contains(message.path())) {
            connection.send(
                message.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "no object"));
            return true;
        }
        // GetAll returns the whole map. Any other member is treated as Get, whose second argument
        // is the property name and whose answer has to be wrapped in a variant.
        const QVariantMap properties = mObjects.value(message.path());
        if (message.member() == "GetAll")
            connection.send(message.createReply(QVariant::fromValue(properties)));
        else
            connection.send(message.createReply(QVariant::fromValue(
                QDBusVariant(properties.value(message.arguments().value(1).toString())))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    QMutex mLock;
    QMap<QString, QVariantMap> mObjects;
};

// Runs a FakeLogind on its own thread and bus connection. The thread member is declared before the
// object, so the object is destroyed first, after the destructor body has stopped the thread.
class FakeLogindService {
public:
    explicit FakeLogindService(const QString& busAddress) {
        // The thread has to run before the blocking call below, which would otherwise wait forever
        // for an event loop. That call also makes mRegistered readable without a lock, since the
        // constructor returns only after it is set.
        mThread.start();
        mLogind->moveToThread(&mThread);
        QMetaObject::invokeMethod(
            mLogind.get(),
            [this, busAddress] {
                QDBusConnection bus = QDBusConnection::connectToBus(busAddress, "fake-logind");
                // SubPath lets one object answer for the seat and the session paths below the
                // root. The object is registered before the service name is claimed, so nobody can
                // find the name without the object behind it.
                mRegistered = bus.registerVirtualObject(loginRoot, mLogind.get(), QDBusConnection::SubPath) &&
                              bus.registerService("org.freedesktop.login1");
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeLogindService() {
        // The connection is closed while the event loop still runs; after quit() this blocking
        // call would never return.
        QMetaObject::invokeMethod(
            mLogind.get(), [] { QDBusConnection::disconnectFromBus("fake-logind"); },
            Qt::BlockingQueuedConnection);
        mThread.quit();
        // A QThread must not be destroyed while it is still running.
        mThread.wait();
    }

    bool registered() const { return mRegistered; }
    FakeLogind& logind() { return *mLogind; }

private:
    QThread mThread;
    std::unique_ptr<FakeLogind> mLogind = std::make_unique<FakeLogind>();
    bool mRegistered = false;
};

class ConsoleUserTest : public testing::Test {
protected:
    // A value inherited from the environment would answer in place of logind.
    void SetUp() override { qunsetenv("NORVANE_CONSOLE_USER"); }
    void TearDown() override {
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Makes the private bus the system bus of this process.
    void usePrivateBus() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(root);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
    }
    void useFakeLogind() {
        usePrivateBus();
        // A skip or a fatal failure only leaves the function it happens in, so each caller has to
        // check before it goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        service = std::make_unique<FakeLogindService>(bus->address());
        ASSERT_TRUE(service->registered());
    }
    void useNoBus() {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.path("no-such-socket")).toUtf8());
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it. Members are destroyed in reverse order, so the service goes before the bus, and
    // the bus before the folder it was given.
    int argc = 1;
    char name[18] = "console-user-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeLogindService> service;
};

QVariantMap userSession(const QString& name, const QString& sessionClass = "user") {
    return {{"Name", name}, {"Class", sessionClass}, {"IdleHint", false}, {"Active", true}};
}

} // namespace

TEST_F(ConsoleUserTest, TheOverrideAnswersWithoutLogindAndEmptyMeansNobody) {
    useNoBus();
    const struct {
        QByteArray setting;
        QString expected;
    } cases[] = {{"anna", "anna"}, {"", ""}};
    for (const auto& c : cases) {
        qputenv("NORVANE_CONSOLE_USER", c.setting);
        EXPECT_EQ(ConsoleUser::name(), c.expected) << c.setting.constData();
    }
}

TEST_F(ConsoleUserTest, NobodyIsAtTheConsoleWhenNoSystemBusIsThere) {
    useNoBus();
    TraceCapture trace;
    EXPECT_EQ(ConsoleUser::name(), "");
    EXPECT_TRUE(ConsoleUser::sessionProperties().isEmpty());
    EXPECT_EQ(IdleTime().secondsSinceLastInput(), 0);
    // A caller that polls does not fill the trace log.
    EXPECT_EQ(trace.lines().size(), 1);
    EXPECT_TRUE(trace.contains("logind cannot be asked"));
}

TEST_F(ConsoleUserTest, NobodyIsAtTheConsoleWhenLogindDoesNotAnswer) {
    // Here the connection itself works, but nobody owns logind's name on the bus, so it is the
    // question that fails.
    usePrivateBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(ConsoleUser::name(), "");
    EXPECT_EQ(IdleTime().secondsSinceLastInput(), 0);
}

TEST_F(ConsoleUserTest, IsTheUserOfTheActiveSessionOnSeat0) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    service->logind().setActiveSession(session2);
    service->logind().setSession(userSession("bert"));
    EXPECT_EQ(ConsoleUser::name(), "bert");
    EXPECT_EQ(ConsoleUser::sessionProperties().value("Class").toString(), "user");

    // A variable that is set but empty still overrides logind, which goes on naming bert.
    qputenv("NORVANE_CONSOLE_USER", "");
    EXPECT_EQ(ConsoleUser::name(), "");
}

TEST_F(ConsoleUserTest, AGreeterNoActiveSessionOrAStrangeNameIsNobody) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    // In order: a login screen, no active session, a path without an object, a name with path
    // characters, and an empty name. In the second and third cases bert's session exists, but the
    // active path does not lead to it.
    const struct {
        QString activeSession;
        QVariantMap session;
    } cases[] = {
        {session2, userSession("gdm", "greeter")},
        {"/", userSession("bert")},
        {session2 + "_gone", userSession("bert")},
        {session2, userSession("../bert")},
        {session2, userSession("")},
    };
    for (const auto& c : cases) {
        service->logind().setActiveSession(c.activeSession);
        service->logind().setSession(c.session);
        EXPECT_EQ(ConsoleUser::name(), "")
            << c.activeSession.toStdString() << " " << c.session.value("Name").toString().toStdString();
    }
}

TEST_F(ConsoleUserTest, IdleTimeIsTheTimeSinceTheSessionTurnedIdle) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    service->logind().setActiveSession(session2);
    // One object serves all the steps, so each answer has to come from the current properties and
    // not from an earlier reading.
    IdleTime idleTime;

    QVariantMap session = userSession("bert");
    session["IdleSinceHintMonotonic"] = microsecondsAgo(CLOCK_MONOTONIC, 300);
    service->logind().setSession(session);
    // IdleHint is still false, so the stamp of 300 seconds ago must be ignored.
    EXPECT_EQ(idleTime.secondsSinceLastInput(), 0) << "in use";

    session["IdleHint"] = true;
    session["IdleSinceHintMonotonic"] = microsecondsAgo(CLOCK_MONOTONIC, 90);
    // The stamps disagree on purpose, 90 against 5000 seconds, so the result shows which one was
    // used. The tolerance of 1 covers the time between stamp and question.
    session["IdleSinceHint"] = microsecondsAgo(CLOCK_REALTIME, 5000);
    service->logind().setSession(session);
    EXPECT_NEAR(idleTime.secondsSinceLastInput(), 90, 1) << "the monotonic stamp comes first";

    // Zero means that there is no stamp, so the wall-clock one has to step in.
    session["IdleSinceHintMonotonic"] = quint64(0);
    session["IdleSinceHint"] = microsecondsAgo(CLOCK_REALTIME, 120);
    service->logind().setSession(session);
    EXPECT_NEAR(idleTime.secondsSinceLastInput(), 120, 1) << "only the wall-clock stamp";

    session["IdleSinceHint"] = quint64(0);
    service->logind().setSession(session);
    EXPECT_EQ(idleTime.secondsSinceLastInput(), 0) << "idle since an unknown time";

    // The stamp lies 60 seconds ahead, so the difference would be negative; it has to come out as
    // 0.
    session["IdleSinceHintMonotonic"] = microsecondsAgo(CLOCK_MONOTONIC, -60);
    service->logind().setSession(session);
    EXPECT_EQ(idleTime.secondsSinceLastInput(), 0) << "a stamp in the future";

    service->logind().setActiveSession("/");
    EXPECT_EQ(idleTime.secondsSinceLastInput(), 0) << "nobody at the console";
}
