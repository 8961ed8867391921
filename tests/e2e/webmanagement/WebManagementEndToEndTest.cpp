// The installed agent program against the stand-in site: it follows its user's state file,
// restarts (under a supervising loop of the test, as under its unit) after taking new
// credentials, waits while another user holds the console, and answers what the site queues.

#include "WebManagementAgentFixture.h"

#include <gtest/gtest.h>

namespace {

TEST_F(WebManagementEndToEnd, AnswersAQueuedCommandItDoesNotKnowWithTheDefinedFailure) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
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
    EXPECT_EQ(agent->state(), QProcess::Running);
}

// The "3" becomes "1" and the error entry goes before the agent ends; started again, it polls.
TEST_F(WebManagementEndToEnd, TakesNewCredentialsByEndingAndPollsWhenStartedAgain) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "3"}});
    PropertyList::write(errorPath(), QVariantMap{{"alice", QVariantMap{{"User_State", "2"}}}});
    start();
    ASSERT_TRUE(agent->waitForFinished(30000)) << trace().toStdString();
    EXPECT_EQ(agent->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent->exitCode(), 0);
    EXPECT_EQ(PropertyList::readDictionary(statePath()).value("alice").toString(), "1");
    EXPECT_FALSE(PropertyList::readDictionary(errorPath()).contains("alice"));

    // The supervising loop starts it again, as its unit does.
    start();
    EXPECT_TRUE(
        EventWait::until([&] { return queue().requestCount(WebManagementQueue::kCheck) > 0; }, 30000));
    EXPECT_EQ(agent->state(), QProcess::Running);
}

TEST_F(WebManagementEndToEnd, WaitsWhileAnotherUserHoldsTheConsole) {
    PropertyList::write(statePath(), QVariantMap{{"alice", "1"}});
    qputenv("NORVANE_CONSOLE_USER", "someone-else");
    start();
    ASSERT_TRUE(
        EventWait::until([] { return trace().contains("Change in Consol Name someone-else"); }, 30000));
    EXPECT_FALSE(trace().contains("Start Pooling"));
    EXPECT_EQ(queue().requestCount(WebManagementQueue::kCheck), 0);
    stop();

    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    start();
    EXPECT_TRUE(
        EventWait::until([&] { return queue().requestCount(WebManagementQueue::kCheck) > 0; }, 30000));
}

} // namespace
