/*
 * Runs the agent's user check against files in a temporary folder and watches whether the
 * controller polls, waits or asks to exit. A check looks at who holds the console, which account
 * the login details name and which state is stored for it. A state of "1" or "2" starts polling,
 * and "3" is turned into "1" before the exit is requested. The first check runs inside start();
 * later ones are called by hand after a test has changed the files or the environment, and the
 * signal spy counts the exit requests.
 */
#include "WMController.h"
#include "AgentFixture.h"
#include "StandinWorld.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The user check of the main thread, on the files of a temporary machine. The check runs
// once at start; the tests call it again where a later tick matters.
class WMControllerCheck : public ::testing::Test {
protected:
    // The environment outlives a test, so the console user is set back to the agent's own user
    // each time.
    void SetUp() override {
        fixture.writeLoginDetails("alice", "pw", {{"alice", "www5.norvane.test"}});
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    }
    std::unique_ptr<WMController> startedController() {
        WMController::Options options;
        // With an hour between ticks the timer does not fire during a test, and the number of
        // checks stays exactly what the test asks for.
        options.checkInterval = std::chrono::hours(1);
        auto controller = std::make_unique<WMController>(options);
        // The spy has to be in place before start(), which can already request the exit. A second
        // call replaces the spy, so from then on only the newest controller is counted.
        spy = std::make_unique<QSignalSpy>(controller.get(), &WMController::exitRequested);
        controller->start();
        return controller;
    }
    // A log that cannot be opened reads as empty text.
    QByteArray trace() const {
        QFile file(fixture.logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    AgentFixture fixture;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(WMControllerCheck, NewCredentialsBecomeOnAndTheErrorGoesBeforeTheAgentEnds) {
    fixture.writeState({{"alice", "3"}, {"bob", "3"}});
    PropertyList::write(fixture.errorPath(), QVariantMap{{"alice", QVariantMap{{"User_State", "2"}}},
                                                         {"bob", QVariantMap{{"User_State", "4"}}}});
    const std::unique_ptr<WMController> controller = startedController();
    ASSERT_EQ(spy->size(), 1);
    // The exit code is 0.
    EXPECT_EQ(spy->first().first().toInt(), 0);
    // Only the entry of the logged-in account changes: bob keeps his "3" here and his error below.
    EXPECT_EQ(fixture.state(), (QVariantMap{{"alice", "1"}, {"bob", "3"}}));
    EXPECT_FALSE(fixture.errors().contains("alice"));
    EXPECT_TRUE(fixture.errors().contains("bob"));
    // The text is matched letter for letter, including its spelling.
    EXPECT_TRUE(trace().contains("Relaunching web managemenet to read freash user details."));
    const QFileInfo written(fixture.statePath());
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// Under Restart=always an exit without the "1" written would start the agent into the same "3"
// again and again.
TEST_F(WMControllerCheck, StaysWhileTheNewStateCannotBeWrittenAndEndsOnceItIs) {
    fixture.writeState({{"alice", "3"}});
    // A folder where the lock's side file belongs: the change cannot be made, also as root.
    const QString lockFile = fixture.statePath() + ".lock";
    ASSERT_TRUE(QDir().mkpath(lockFile));
    const std::unique_ptr<WMController> controller = startedController();
    EXPECT_EQ(spy->size(), 0);
    EXPECT_EQ(fixture.state().value("alice").toString(), "3");
    ASSERT_TRUE(QDir(lockFile).removeRecursively());
    // The same controller tries again at its next check; the failed attempt has not used up the
    // "3".
    controller->CheckCurrentUserState();
    EXPECT_EQ(spy->size(), 1);
    EXPECT_EQ(fixture.state().value("alice").toString(), "1");
}

TEST_F(WMControllerCheck, PollsForOneOrTwoAndEndsWhenTheStateGoes) {
    for (const char* on : {"1", "2"}) {
        SCOPED_TRACE(on);
        fixture.writeState({{"alice", on}});
        const std::unique_ptr<WMController> controller = startedController();
        EXPECT_TRUE(controller->isPolling());
        EXPECT_EQ(spy->size(), 0);
        // An entry that disappears while the agent polls ends it, whereas one that is missing from
        // the start only makes it wait.
        fixture.writeState({});
        controller->CheckCurrentUserState();
        EXPECT_EQ(spy->size(), 1);
        EXPECT_FALSE(controller->isPolling());
    }
}

TEST_F(WMControllerCheck, EndsWhenAnotherAccountLogsInAndWaitsWithoutDetails) {
    fixture.writeState({{"alice", "1"}, {"bob", "1"}});
    const std::unique_ptr<WMController> controller = startedController();
    ASSERT_TRUE(controller->isPolling());
    fixture.writeLoginDetails("bob", "pw");
    // Bob's state is "1" as well, yet the running agent does not switch over to him: it ends.
    controller->CheckCurrentUserState();
    EXPECT_EQ(spy->size(), 1);

    // The account name comes from this file, so a controller started without it has nobody to
    // serve.
    QFile::remove(fixture.loginDetailsPath());
    const std::unique_ptr<WMController> waiting = startedController();
    EXPECT_FALSE(waiting->isPolling());
    EXPECT_EQ(spy->size(), 0);
}

// Without readable login details or a state entry there is nothing to serve: the agent neither
// polls nor ends, and says once why it waits.
TEST_F(WMControllerCheck, WaitsWithATraceLineWhileItsFilesAreMissingOrDamaged) {
    const struct {
        const char* name;
        std::function<void(const AgentFixture&)> damage;
        const char* line;
    } cases[] = {
        {"no login details", [](const AgentFixture& f) { QFile::remove(f.loginDetailsPath()); },
         "No account in the login details"},
        {"damaged login details",
         [](const AgentFixture& f) { writeText(f.loginDetailsPath(), "<plist><dict"); },
         "No account in the login details"},
        {"no state file", [](const AgentFixture& f) { QFile::remove(f.statePath()); },
         "Web management is not on for alice"},
        {"damaged state file", [](const AgentFixture& f) { writeText(f.statePath(), "\x01\x02 not a list"); },
         "Web management is not on for alice"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The files are made whole again first, so that a case suffers only from its own damage.
        fixture.writeLoginDetails("alice", "pw", {{"alice", "www5.norvane.test"}});
        fixture.writeState({{"alice", "1"}});
        test.damage(fixture);
        // The trace grows over the cases and two of them share a line, so the count is taken
        // before the start and compared with it.
        const qsizetype before = trace().count(test.line);
        const std::unique_ptr<WMController> controller = startedController();
        // A second check finds the same damage and must not add a second line.
        controller->CheckCurrentUserState();
        EXPECT_FALSE(controller->isPolling());
        EXPECT_EQ(spy->size(), 0);
        EXPECT_EQ(trace().count(test.line), before + 1);
    }
}

// The agent acts for its own user only while no other user holds the console.
TEST_F(WMControllerCheck, WaitsWhileAnotherUserHoldsTheConsoleAndServesOnHisReturn) {
    fixture.writeState({{"alice", "1"}});
    qputenv("NORVANE_CONSOLE_USER", "someone-else");
    const std::unique_ptr<WMController> controller = startedController();
    EXPECT_FALSE(controller->isPolling());
    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    controller->CheckCurrentUserState();
    EXPECT_TRUE(controller->isPolling());
    // Losing the console only stops the polling. No exit is requested, and the same controller can
    // start polling again.
    qputenv("NORVANE_CONSOLE_USER", "someone-else");
    controller->CheckCurrentUserState();
    EXPECT_FALSE(controller->isPolling());
    qputenv("NORVANE_CONSOLE_USER", "");
    controller->CheckCurrentUserState();
    EXPECT_TRUE(controller->isPolling()) << "nobody, or a greeter, at the console";
    EXPECT_EQ(spy->size(), 0);
    // The last two consoles were another user's and an empty one, but the file still names the
    // agent's own user.
    QFile latest(fixture.dataFolder() + "/LatestConsoluser.txt");
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(latest.readAll()), HostPaths::userName());
}

TEST_F(WMControllerCheck, StopsItsWorkerWithinTwoSeconds) {
    fixture.writeState({{"alice", "1"}});
    const std::unique_ptr<WMController> controller = startedController();
    ASSERT_TRUE(controller->isPolling());
    QElapsedTimer timer;
    timer.start();
    controller->stop();
    // The worker has to be gone when stop() returns, not some time later.
    EXPECT_FALSE(controller->isPolling());
    // The limit is shorter than the 5000 ms pause that the command poll asks for after an empty
    // fetch, so a worker that had to finish such a pause could overrun it.
    EXPECT_LT(timer.elapsed(), 2000);
}

} // namespace
