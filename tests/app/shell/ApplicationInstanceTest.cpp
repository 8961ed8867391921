/*
 * Uses the fixture's own message bus to check that a first instance keeps its claim, that a later
 * one is turned away after waking it, and that a scheduler command sent over the bus comes out as
 * a signal. The connections are named, and each test drops its own so that the next can use the
 * same names.
 */
#include "ApplicationInstance.h"
#include "ShellWorld.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>

#include <atomic>
#include <thread>

namespace {

using SingleInstance = ShellWorld;

TEST_F(SingleInstance, ASecondStartAsksTheFirstToComeForwardAndGivesWay) {
    ApplicationInstance first(QDBusConnection::connectToBus(bus->address(), "first"));
    QSignalSpy activated(&first, &ApplicationInstance::activated);
    ASSERT_TRUE(first.claim());
    ApplicationInstance second(QDBusConnection::connectToBus(bus->address(), "second"));
    QSignalSpy secondActivated(&second, &ApplicationInstance::activated);
    // The first answers on this thread's event loop while the second waits for its reply.
    std::atomic_bool claimed = true;
    std::thread starter([&] { claimed = second.claim(); });
    EXPECT_TRUE(activated.wait(10000));
    // Joined before claimed and the second spy are read, so the other thread has finished with
    // both.
    starter.join();
    EXPECT_FALSE(claimed);
    EXPECT_EQ(secondActivated.count(), 0);
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("second");
}

TEST_F(SingleInstance, TheSchedulerCommandArrivesOverTheBus) {
    ApplicationInstance running(QDBusConnection::connectToBus(bus->address(), "first"));
    QSignalSpy requested(&running, &ApplicationInstance::manageSchedulesRequested);
    ASSERT_TRUE(running.claim());
    QDBusConnection caller = QDBusConnection::connectToBus(bus->address(), "caller");
    // Sent without waiting: the receiver lives on this thread, so a blocking call would hold up
    // the event loop that has to deliver it. The wait below runs that loop.
    caller.asyncCall(QDBusMessage::createMethodCall("org.norvane.Application", "/Application",
                                                    "org.norvane.Application", "ManageSchedules"));
    EXPECT_TRUE(requested.wait(10000));
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("caller");
}

} // namespace
