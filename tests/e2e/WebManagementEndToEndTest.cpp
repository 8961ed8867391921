// The installed agent program against the stand-in site: it follows its user's state file,
// restarts (under a supervising loop of the test, as under its unit) after taking new
// credentials, waits while another user holds the console, and answers what the site queues.

#include "EventWait.h"
#include "HostPaths.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// The machine name under which the tests look up the account's queue, and which the agent's answer
// has to carry as its hostname.
const QString kMachine = "Studio__MAC";

class WebManagementEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt allows one application object per process and keeps references to argc and argv, so
        // all of them are static and outlive the single test.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_e2e";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        ASSERT_TRUE(world.started());
        // A skip here leaves bus and agent null, and TearDown still runs after it.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        // The agent inherits this process's environment when it is started, so both variables have
        // to be set before start().
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        // The space, the ampersand and the plus sign all have a meaning in form-encoded text. The
        // saved login below must hold the same password, encrypted, or the agent could not log in.
        world.putAccount("alice", world.classicAccount("pa ss&w+rd"));
        PropertyList::write(HostPaths::homeFolder() + "/.config/norvane/LastLoginDetails.plist",
                            QVariantMap{{"NorvaneUsername", "alice"},
                                        {"NorvanePassword", tessaryExtension::encryptedString("pa ss&w+rd")},
                                        {"alice", "www5.norvane.test"}});
        PropertyList::write(dataFolder() + "/Status/MultipleComputerState.plist",
                            QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                                              {"MultipleMacFolderName", "Studio (2)"}}}});
    }
    void TearDown() override {
        // The agent is ended first, while the bus it was given still runs. Nothing here reads bus,
        // which is null after a skipped SetUp.
        stop();
        qunsetenv("NORVANE_CONSOLE_USER");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    static QString dataFolder() { return HostPaths::applicationSupportFolder(); }
    static QString statePath() { return dataFolder() + "/WebManagement/State.plist"; }
    static QString errorPath() { return dataFolder() + "/WebManagement/Errors.plist"; }
    static QString trace() {
        return QString::fromUtf8(fileContents(dataFolder() + "/Logs/Traces/webmanagement-trace.log"));
    }
    WebManagementQueue queue() const { return world.webManagementQueue("alice", kMachine); }

    void start() {
        // Replacing the pointer destroys the previous QProcess, which would kill a process still
        // running. A test that starts the agent twice therefore lets the first one end before.
        agent = std::make_unique<QProcess>();
        agent->setProcessChannelMode(QProcess::ForwardedChannels);
        agent->start(NORVANE_WEBMANAGEMENT_PROGRAM, QStringList{});
        ASSERT_TRUE(agent->waitForStarted(10000));
    }
    // SIGTERM ends the agent with status 0, its worker joined in time.
    void stop() {
        // Nothing to do when no agent was started or it has already ended, so TearDown may follow
        // a test's own stop().
        if (!agent || agent->state() == QProcess::NotRunning)
            return;
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(agent->processId()), SIGTERM);
        // The wait is longer than the 5 seconds allowed below, so an agent that ends after 8
        // seconds fails for its slowness alone and its exit status is still checked.
        EXPECT_TRUE(agent->waitForFinished(15000));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(agent->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent->exitCode(), 0);
    }
    QVariantList acceptedPosts() const {
        QVariantList accepted;
        for (const QVariant& post : queue().posts()) {
            if (post.toMap().value("accepted").toBool())
                accepted << post;
        }
        return accepted;
    }

    // Members are destroyed in reverse order: the agent's process object, then the bus, then the
    // world whose folder the bus was given.
    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<QProcess> agent;
};

TEST_F(WebManagementEndToEnd, AnswersAQueuedCommandItDoesNotKnowWithTheDefinedFailure) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    // The id holds an escaped ampersand. The answer must carry it escaped again, or its XML would
    // not parse.
    ASSERT_TRUE(
        queue().queue("<REQUEST request_id=\"e2e&amp;1\"><COMMAND>NO_SUCH_COMMAND</COMMAND></REQUEST>"));
    start();
    ASSERT_TRUE(EventWait::until([&] { return !acceptedPosts().isEmpty(); }, 90000)) << trace().toStdString();
    const QVariantMap post = acceptedPosts().first().toMap();
    EXPECT_EQ(post.value("xmldata").toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"e2e&amp;1\"><FAILED>Unknown "
              "command</FAILED></RESULT>");
    EXPECT_EQ(post.value("hostname").toString(), kMachine);
    EXPECT_FALSE(trace().contains("pa ss&w+rd")) << "no password in the trace";
    // Answering a command must not end the agent, unlike taking new credentials.
    EXPECT_EQ(agent->state(), QProcess::Running);
}

// The "3" becomes "1" and the error entry goes before the agent ends; started again, it polls.
TEST_F(WebManagementEndToEnd, TakesNewCredentialsByEndingAndPollsWhenStartedAgain) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "3"}});
    PropertyList::write(errorPath(), QVariantMap{{"alice", QVariantMap{{"User_State", "2"}}}});
    start();
    // No signal is sent here: the agent has to end by itself, and with status 0.
    ASSERT_TRUE(agent->waitForFinished(30000)) << trace().toStdString();
    EXPECT_EQ(agent->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent->exitCode(), 0);
    EXPECT_EQ(PropertyList::readDictionary(statePath()).value("alice").toString(), "1");
    EXPECT_FALSE(PropertyList::readDictionary(errorPath()).contains("alice"));

    // The supervising loop starts it again, as its unit does.
    start();
    // The second run starts from the "1" the first one left in the state file; a check request at
    // the site shows that it polls.
    EXPECT_TRUE(
        EventWait::until([&] { return queue().requestCount(WebManagementQueue::kCheck) > 0; }, 30000));
    EXPECT_EQ(agent->state(), QProcess::Running);
}

TEST_F(WebManagementEndToEnd, WaitsWhileAnotherUserHoldsTheConsole) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    // Overrides the value from SetUp, and must come before start() because a running process does
    // not see later changes.
    qputenv("NORVANE_CONSOLE_USER", "someone-else");
    start();
    // Waiting for this line first gives the two checks below their meaning: without it they would
    // pass simply because the agent had not got that far.
    ASSERT_TRUE(
        EventWait::until([] { return trace().contains("Change in Consol Name someone-else"); }, 30000));
    EXPECT_FALSE(trace().contains("Start Pooling"));
    EXPECT_EQ(queue().requestCount(WebManagementQueue::kCheck), 0);
    // The new console user reaches the agent through its environment, so it has to be ended and
    // started again.
    stop();

    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    start();
    EXPECT_TRUE(
        EventWait::until([&] { return queue().requestCount(WebManagementQueue::kCheck) > 0; }, 30000));
}

} // namespace
