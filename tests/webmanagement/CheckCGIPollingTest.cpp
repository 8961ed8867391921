/*
 * Runs polling cycles one at a time against a test site and checks what each leaves behind: the
 * number of check requests sent, the pauses taken, the state signalled and the user's entry in the
 * error file. The site's queue either answers by itself, according to whether a request waits, or
 * gives replies scripted beforehand. The error file ties cycles together, because an entry written
 * by one cycle keeps the next from sending. The last tests call the host name rule and the cookie
 * parser directly and need no site.
 */
#include "CheckCGIPolling.h"
#include "LogWritter.h"
#include "SiteFixture.h"
#include "SynchronousWrapper.h"
#include "WMSiteHost.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds the site and the spy on state changes. A test first prepares the site, then calls
// poller(), then runs cycles and reads the results through errorEntry() and checks().
class CheckCGIPollingCycle : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no cycle runs against a
        // site that did not start.
        ASSERT_TRUE(site.world.started());
        // The trace goes into the test's own folder, where several tests read it back to learn why
        // a cycle sent nothing.
        LogWritter::SharedLogWritter().SetLogFileLocation(site.world.path("trace.log"));
    }
    std::unique_ptr<CheckCGIPolling> poller() {
        auto polling = std::make_unique<CheckCGIPolling>(
            *site.user,
            CheckCGIPolling::Services{*site.resources, *site.errors, site.connection, site.sleeper});
        // A spy records only what is emitted after it is connected, so it is attached before any
        // cycle runs. Each call replaces the former spy, and its count begins at 0 again.
        changes = std::make_unique<QSignalSpy>(polling.get(), &CheckCGIPolling::ChangeInState);
        return polling;
    }
    // Reads the file anew at each call. For a user without an entry, toMap() on the invalid
    // QVariant gives an empty map, so the state and message both read as "".
    QVariantMap errorEntry() const {
        return PropertyList::readDictionary(HostPaths::applicationSupportFolder() +
                                            "/WebManagement/Errors.plist")
            .value("alice")
            .toMap();
    }
    // The count runs on over cycles and pollers; a test with several cases has to compare
    // differences.
    int checks() const { return site.queue().requestCount(WebManagementQueue::kCheck); }

    SiteFixture site;
    std::unique_ptr<QSignalSpy> changes;
};

TEST_F(CheckCGIPollingCycle, StaysIdleOnNoAndGoesActiveWithTheSessionCookieOnYes) {
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    EXPECT_EQ(polling->PollingState(), CheckCGIPolling::IDLE);
    EXPECT_EQ(changes->size(), 0);
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(site.sleeper.pauses, 0);

    // The same poller goes on from its idle cycle; the waiting request is what turns the site's
    // next answer into a Yes.
    ASSERT_TRUE(site.queue().queue("<REQUEST request_id=\"1\"><COMMAND>dir</COMMAND></REQUEST>"));
    polling->CheckWebManagementState();
    ASSERT_EQ(changes->size(), 1);
    // The signal carries the new state as its first argument and the session cookie as its second.
    EXPECT_EQ(changes->first().at(0).toInt(), CheckCGIPolling::ACTIVE);
    const QByteArray cookie = changes->first().at(1).toByteArray();
    EXPECT_FALSE(cookie.isEmpty());
    // The cookie handed on must be the session the site itself stored, not merely some text.
    EXPECT_EQ(site.queue().read().value("session").toByteArray(), cookie);
}

TEST_F(CheckCGIPollingCycle, GoesActiveWithoutACookieWhenTheYesSetsNone) {
    // A scripted reply replaces the site's own, and this one brings no cookie: the change to
    // ACTIVE is still signalled, with an empty second argument.
    ASSERT_TRUE(site.queue().scriptReplies(WebManagementQueue::kCheck, {"Yes"}));
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    ASSERT_EQ(changes->size(), 1);
    EXPECT_EQ(changes->first().at(0).toInt(), CheckCGIPolling::ACTIVE);
    EXPECT_TRUE(changes->first().at(1).toByteArray().isEmpty());
}

TEST_F(CheckCGIPollingCycle, LooksUpAnyOtherReplyAndWritesTheUsersErrorEntry) {
    // Here tries counts check requests within one cycle, and an empty state and message mean that
    // no entry was written. " No" with a leading blank and an unknown text both end the cycle
    // after one check without an error.
    const struct {
        QStringList replies;
        int tries;
        int pauses;
        QString state;
        QString message;
    } cases[] = {
        {{" No"}, 1, 0, "", ""},
        {{"Internal trouble"}, 1, 0, "", ""},
        {{"ERROR 9: Invalid password"}, 1, 0, "2", "Invalid Password"},
        {{"ERROR 14: The account has been cancelled"}, 1, 0, "3", "Canceled account"},
        {{"ERROR 1: Web management is disabled"}, 1, 0, "4", "Disable the web management"},
        // A retrying error left at the end of the cycle still switches web management off.
        {{"ERROR 21: busy", "ERROR 21: busy", "ERROR 21: busy", "ERROR 21: busy", "ERROR 21: busy"},
         5,
         5,
         "4",
         "Disable the web management"},
        // The retry flag holds for the whole cycle, and a later "No" leaves no error.
        {{"ERROR 21: busy", "No"}, 5, 5, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replies.first().toStdString());
        // An entry left by the case before would keep this case's cycle from sending at all.
        QFile::remove(HostPaths::applicationSupportFolder() + "/WebManagement/Errors.plist");
        site.sleeper.pauses = 0;
        const int before = checks();
        ASSERT_TRUE(site.queue().scriptReplies(WebManagementQueue::kCheck, c.replies));
        // A new poller for each case keeps anything remembered from the former cycle out of this
        // one.
        const std::unique_ptr<CheckCGIPolling> polling = poller();
        polling->CheckWebManagementState();
        // The five single-try cases leave the count at 5, so the first busy case starts with
        // before = 5, ends at 10 and gives 5 tries.
        EXPECT_EQ(checks() - before, c.tries);
        EXPECT_EQ(site.sleeper.pauses, c.pauses);
        EXPECT_EQ(errorEntry().value("User_State").toString(), c.state);
        EXPECT_EQ(errorEntry().value("User_Message").toString(), c.message);
        EXPECT_EQ(polling->PollingState(), CheckCGIPolling::IDLE);
    }
}

TEST_F(CheckCGIPollingCycle, SendsNothingWhileTheUserHasAnErrorEntry) {
    // With the account's password changed, the site refuses the user by itself; no reply is
    // scripted here.
    site.world.putAccount("alice", site.world.classicAccount("another password"));
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    EXPECT_EQ(errorEntry().value("User_State").toString(), "2");
    EXPECT_EQ(checks(), 1) << "error 9 is not tried again";
    // The entry from the first cycle is still on disk, so three more cycles must leave the count
    // at 1.
    for (int cycle = 0; cycle < 3; ++cycle)
        polling->CheckWebManagementState();
    EXPECT_EQ(checks(), 1);
    QFile trace(site.world.path("trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("temp conf file detail found for the user"));
}

TEST_F(CheckCGIPollingCycle, SendsNothingWhileTheErrorFileCannotBeRead) {
    // The text breaks off inside a key, so the file exists but cannot be parsed. That must not be
    // taken for "no entry": the cycle sends nothing and stays idle.
    writeText(HostPaths::applicationSupportFolder() + "/WebManagement/Errors.plist", "<plist><dict><key>");
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    EXPECT_EQ(checks(), 0);
    EXPECT_EQ(polling->PollingState(), CheckCGIPolling::IDLE);
    QFile trace(site.world.path("trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("error file cannot be read"));
}

TEST_F(CheckCGIPollingCycle, PausesOnceWhenTheSiteCannotBeReached) {
    // Drops a single connection. No reply arrives that could be looked up, so the cycle pauses for
    // kPause and writes no entry.
    setConnectionsToDrop(site.world.storage(), 1);
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    EXPECT_EQ(site.sleeper.pauses, 1);
    EXPECT_EQ(site.sleeper.last, CheckCGIPolling::kPause);
    EXPECT_TRUE(errorEntry().isEmpty());
}

// What a web server may send in the site's place is no answer: one pause, and the machine stays
// idle with no error entry even though a command waits.
TEST_F(CheckCGIPollingCycle, AnHtmlPageAnEmptyOrAnOversizedReplyIsNoAnswer) {
    // With a request waiting, a genuine answer would be Yes; staying idle therefore shows that the
    // scripted reply was not taken for one.
    ASSERT_TRUE(site.queue().queue("<REQUEST request_id=\"1\"><COMMAND>dir</COMMAND></REQUEST>"));
    const QList<std::pair<const char*, QVariant>> replies = {
        {"an HTML error page", QVariantMap{{"errorPage", "<html><body>Not Found</body></html>"}}},
        {"an empty reply", QString()},
        {"a reply over the limit", QVariantMap{{"bytes", SynchronousWrapper::maximumReplySize() + 1}}},
    };
    // One poller and one spy serve all the replies, so the change count must still be 0 after the
    // last; only the pauses are set back for each.
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    for (const auto& [name, reply] : replies) {
        site.sleeper.pauses = 0;
        ASSERT_TRUE(site.queue().scriptAnswers(WebManagementQueue::kCheck, QVariantList{reply}));
        polling->CheckWebManagementState();
        EXPECT_EQ(polling->PollingState(), CheckCGIPolling::IDLE) << name;
        EXPECT_EQ(changes->size(), 0) << name;
        EXPECT_EQ(site.sleeper.pauses, 1) << name;
        EXPECT_TRUE(errorEntry().isEmpty()) << name;
    }
    QFile trace(site.world.path("trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // One trace line for each reply: three replies, three lines.
    EXPECT_EQ(trace.readAll().count("Polling request resulted nil"), replies.size());
}

TEST_F(CheckCGIPollingCycle, BrandBNamesTheWebManagementHostOfTheServer) {
    site.useBrandB();
    // Puts alice's account again with a web management host of its own, which the check request
    // must then be sent to.
    site.world.putAccount("alice", [&] {
        QVariantMap account = site.world.classicAccount(SiteFixture::kPassword);
        account.insert("webManagementHost", "web5.norvaneweb.test");
        return account;
    }());
    const std::unique_ptr<CheckCGIPolling> polling = poller();
    polling->CheckWebManagementState();
    EXPECT_TRUE(errorEntry().isEmpty());
    const QVariantList log = site.queue().log();
    // Exactly one logged request means that the first one already went to the named host.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.first().toMap().value("host").toString(), "web5.norvaneweb.test");
}

// The table shows which numbers are carried over: www7 gives web7 and srv75 gives web75, while
// www1, www2 and www12 give plain web. The server's last label becomes the ending, so
// "srv75.a.example" ends in ".example" and an empty server leaves nothing after the dot.
TEST(WMSiteHostName, FollowsTheFirstLabelOfTheServer) {
    const struct {
        const char* server;
        const char* host;
    } cases[] = {
        {"www.norvane.test", "web.norvaneweb.test"},   {"www2.norvane.test", "web.norvaneweb.test"},
        {"www1.norvane.test", "web.norvaneweb.test"},  {"www7.norvane.test", "web7.norvaneweb.test"},
        {"www12.norvane.test", "web.norvaneweb.test"}, {"srv75.a.example", "web75.norvaneweb.example"},
        {"ab.norvane.test", "web.norvaneweb.test"},    {"", "web.norvaneweb."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WMSiteHost::CGIScripServer(c.server), c.host) << c.server;
}

// "ab" has two characters where the rule needs four; the plain host is still returned, and the
// trace tells that the rule did not apply.
TEST(WMSiteHostName, TracesAFirstLabelTooShortForTheRule) {
    QTemporaryDir folder;
    LogWritter::SharedLogWritter().SetLogFileLocation(folder.filePath("trace.log"));
    EXPECT_EQ(WMSiteHost::CGIScripServer("ab.norvane.test"), "web.norvaneweb.test");
    QFile trace(folder.filePath("trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("ab.norvane.test has a first label of under four characters"));
    // The temporary folder is deleted at the end of this scope, so the shared writer must stop
    // pointing into it first.
    LogWritter::SharedLogWritter().SetLogFileLocation(QString());
}

// Field names match in any letter case, other cookies are passed over, and the value ends at the
// semicolon. Two cookies in one field are parted by a line break, and the first, "abc", wins over
// "def". A Cookie field, which belongs to requests, gives nothing.
TEST(CheckCGIPollingCookie, TakesTheFirstSessionCookieOfTheHeaderFields) {
    EXPECT_EQ(CheckCGIPolling::HandleHTTPResponse({{"Set-Cookie", "other=1; path=/"},
                                                   {"set-cookie", "CGISESSID=abc; path=/\nCGISESSID=def"}}),
              "abc");
    EXPECT_EQ(CheckCGIPolling::HandleHTTPResponse({{"Cookie", "CGISESSID=abc"}}), "");
}

} // namespace
