/*
 * Drives the web-management endpoints over HTTP and compares the exact reply texts. A test queues
 * a request straight into the storage, then plays the agent: check answers "Yes" and issues a
 * cookie, get fetches the request with that cookie, and post returns the result. The order
 * matters, since get and post are refused without the session and a post is refused before its
 * request was fetched. The fixture holds the world that both the HTTP calls and the queue work on,
 * so either side sees what the other changed.
 */
#include "AccountServiceWorld.h"

#include "StandinStorage.h"
#include "WebManagementQueue.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kCheck = "/cgi-bin/nvwm_check.cgi";
const QString kGet = "/cgi-bin/nvwm_get_command.cgi";
const QString kPost = "/cgi-bin/nvwm_post_result.cgi";
// Stops inside the open request_id attribute, so each use must supply the id, the closing quote
// and bracket, the body and the end tag.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"";

// Escapes everything but letters, digits and "-._~". The password "s3cret&+" becomes
// "s3cret%26%2B"; left raw, its "&" would end the field.
QByteArray encoded(const QString& value) {
    return QUrl::toPercentEncoding(value);
}

class WebManagementSite : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a world
        // that did not start.
        ASSERT_TRUE(world.started()) << world.startOutput().toStdString();
        world.putAccount("alice", {{"password", "s3cret&+"}, {"kind", "classic"}, {"state", "active"}});
    }

    QByteArray fields(const QString& user = "alice", const QString& password = "s3cret&+",
                      const QString& host = "Studio__MAC") const {
        return "username=" + encoded(user) + "&password=" + encoded(password) + "&hostname=" + encoded(host);
    }
    AccountServiceWorld::Answer check(const QByteArray& query, const QString& prefix = QString()) const {
        return world.send("GET", prefix + kCheck + "?" + query, {});
    }
    AccountServiceWorld::Answer get(const QByteArray& cookie, const QByteArray& query) const {
        QList<QPair<QByteArray, QByteArray>> headers;
        // With an empty cookie no Cookie header is sent at all, which is how a test asks without a
        // session.
        if (!cookie.isEmpty())
            headers.append({"Cookie", cookie});
        return world.send("GET", kGet + "?" + query, headers);
    }
    AccountServiceWorld::Answer post(const QByteArray& cookie, const QString& document,
                                     const QByteArray& machine = {}) const {
        // The account and machine fields travel in the body ahead of the document, and an empty
        // machine stands for the default fields. The document needs encoding too, because an id
        // such as "a&amp;b" contains an "&" that would split the form.
        const QByteArray body = (machine.isEmpty() ? fields() : machine) + "&xmldata=" + encoded(document);
        return world.send(
            "POST", kPost,
            {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}}, body);
    }
    // The session cookie of a "Yes".
    QByteArray session(const QByteArray& query) const {
        const AccountServiceWorld::Answer answer = check(query);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After any other answer the test goes on with whatever cookie came back.
        EXPECT_EQ(answer.body, "Yes");
        // Keeps only the leading name=value pair and drops the attributes after the first ";", as
        // a client does when it sends a cookie back.
        return answer.setCookie.split(';').first();
    }
    // Builds a new object on each call. What one call queues is still there for the next, because
    // the state lives in the world's storage under this user and host.
    WebManagementQueue queue(const QString& user = "alice", const QString& host = "Studio__MAC") const {
        return WebManagementQueue(StandinStorage(world.storage()), user, host);
    }

    AccountServiceWorld world;
};

TEST_F(WebManagementSite, RefusesACheckWithTheTextsOfTheAgentsErrorTable) {
    world.putAccount("carol", {{"password", "pw"}, {"kind", "classic"}, {"state", "cancelled"}});
    world.putAccount(
        "dave",
        {{"password", "pw"}, {"kind", "classic"}, {"state", "active"}, {"webManagementDisabled", true}});
    // A missing password field and an empty host name both count as an invalid request, not as a
    // wrong password. The last row has valid details but nothing queued, so it gets "No".
    const struct {
        QByteArray query;
        QByteArray reply;
    } cases[] = {
        {fields("nobody", "pw"), "ERROR 12: Invalid user name"},
        {fields("alice", "wrong"), "ERROR 9: Invalid password"},
        {fields("alice", "s3cret&+", ""), "ERROR 22: Request not valid"},
        {"username=alice&hostname=x", "ERROR 22: Request not valid"},
        {fields("carol", "pw"), "ERROR 14: The account has been cancelled"},
        {fields("dave", "pw"), "ERROR 1: Web management is disabled for this account"},
        {fields(), "No"},
    };
    for (const auto& c : cases) {
        const AccountServiceWorld::Answer answer = check(c.query);
        EXPECT_EQ(answer.body, c.reply) << c.query.toStdString();
        // Neither a refusal nor a "No" opens a session; the cookie comes with a "Yes".
        EXPECT_TRUE(answer.setCookie.isEmpty()) << c.query.toStdString();
    }
}

TEST_F(WebManagementSite, HandsOutQueuedRequestsOnlyWithTheSessionCookieOfItsYes) {
    const QString document = "<REQUEST request_id=\"7\"><COMMAND>dir</COMMAND><PARAM>/</PARAM></REQUEST>";
    ASSERT_TRUE(queue().queue(document));
    const QByteArray cookie = session(fields());
    ASSERT_TRUE(cookie.startsWith("CGISESSID=")) << cookie.toStdString();
    EXPECT_EQ(get({}, fields()).body, "ERROR 20: Session not valid");
    EXPECT_EQ(get("CGISESSID=forged", fields()).body, "ERROR 20: Session not valid");
    // The cookie is genuine here, but it was issued for Studio__MAC and does not carry over to
    // another host of the same account.
    EXPECT_EQ(get(cookie, fields("alice", "s3cret&+", "Other__MAC")).body, "ERROR 20: Session not valid")
        << "another machine has no session";
    EXPECT_EQ(get(cookie, fields()).body, document.toUtf8()) << "the refusals took nothing";
    // Fetching takes the request off the queue, so a second get finds nothing and the next check
    // says "No" again.
    EXPECT_EQ(get(cookie, fields()).body, "No service request from webmanager");
    EXPECT_EQ(check(fields()).body, "No");
}

TEST_F(WebManagementSite, AcceptsOnlyTheEnvelopeOfTheFetchedRequestAroundABodyOfItsCommand) {
    ASSERT_TRUE(
        queue().queue("<REQUEST request_id=\"a&amp;b\"><COMMAND>SET_MACHINESTATE</COMMAND></REQUEST>"));
    const QByteArray cookie = session(fields());
    EXPECT_EQ(post(cookie, kHead + "a&amp;b\"><SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE></RESULT>").body,
              "ERROR 22: Request not valid")
        << "nothing was fetched yet";
    ASSERT_FALSE(get(cookie, fields()).body.isEmpty());
    const QString good = kHead + "a&amp;b\"><SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE></RESULT>";
    // In turn: an unescaped id, a different id, the body of another command, no body, no XML
    // declaration, a line break before the body, and a missing final bracket. The replace works on
    // a copy, so good stays intact for the posts below.
    for (const QString& bad :
         {QString(kHead + "a&b\"><SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE></RESULT>"),
          QString(kHead + "ab\"><SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE></RESULT>"),
          QString(kHead + "a&amp;b\"><FILELIST></FILELIST></RESULT>"), QString(kHead + "a&amp;b\"></RESULT>"),
          QString("<RESULT request_id=\"a&amp;b\"><SET_MACHINESTATE/></RESULT>"),
          QString(good).replace("><SET", ">\n<SET"), good.chopped(1)}) {
        EXPECT_EQ(post(cookie, bad).body, "ERROR 22: Request not valid") << bad.toStdString();
    }
    EXPECT_EQ(post({}, good).body, "ERROR 20: Session not valid");
    // Succeeds after all those refusals, so a rejected post does not use up the fetched request.
    // An accepted one does, and the same document is then refused.
    EXPECT_EQ(post(cookie, good).body, "Success");
    EXPECT_EQ(post(cookie, good).body, "ERROR 22: Request not valid") << "answered once";
    QVariantList accepted;
    for (const QVariant& recorded : queue().posts()) {
        // Counts only entries flagged as accepted, so any record of the refused posts does not
        // matter.
        if (recorded.toMap().value("accepted").toBool())
            accepted << recorded;
    }
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted.first().toMap().value("xmldata").toString(), good);
    // The recorded id is unescaped, "a&b", although the envelope had to repeat it as "a&amp;b".
    EXPECT_EQ(accepted.first().toMap().value("request_id").toString(), "a&b");
}

TEST_F(WebManagementSite, TakesAFailedBodyForAnyCommandAndKeepsNonAsciiMachinesApart) {
    // Mixes a space with characters inside and outside Latin-1, so the name survives only if both
    // sides treat the escaped bytes as UTF-8; "ö" travels as %C3%B6.
    const QString host = QString::fromUtf8("Bür\u00f6 \u6771__MAC");
    ASSERT_TRUE(
        queue("alice", host).queue("<REQUEST request_id=\"1\"><COMMAND>FROBNICATE</COMMAND></REQUEST>"));
    const QByteArray machine = fields("alice", "s3cret&+", host);
    EXPECT_EQ(check(fields()).body, "No") << "the other machine of the account waits for nothing";
    const QByteArray cookie = session(machine);
    ASSERT_FALSE(get(cookie, machine).body.isEmpty());
    // FAILED is accepted although the command was FROBNICATE, whereas other bodies must be named
    // after their command.
    EXPECT_EQ(post(cookie, kHead + "1\"><FAILED>Unknown command</FAILED></RESULT>", machine).body, "Success");
    EXPECT_EQ(queue("alice", host).posts().size(), 1);
}

TEST_F(WebManagementSite, ChecksTheHostABrandBUrlCarriesAndRecordsIt) {
    world.changeAccount("alice", "webManagementHost", "web5.norvaneweb.test");
    EXPECT_EQ(check(fields(), "/web5.norvaneweb.test").body, "No");
    EXPECT_EQ(check(fields(), "/web7.norvaneweb.test").body, "ERROR 24: Wrong web-management host");
    // Once the account has a host, a URL without one is refused just like a URL with the wrong
    // one.
    EXPECT_EQ(check(fields()).body, "ERROR 24: Wrong web-management host");
    const QVariantList log = queue().log();
    // Refused checks are logged as well, in order of arrival, so entry 1 is the web7 attempt.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0).toMap().value("host").toString(), "web5.norvaneweb.test");
    EXPECT_EQ(log.at(1).toMap().value("host").toString(), "web7.norvaneweb.test");
    EXPECT_EQ(world.send("GET", "/web5.norvaneweb.test/cgi-bin/get_user_status", {}).status, 404)
        << "only the site's paths take a host";
}

TEST_F(WebManagementSite, AnswersScriptedRepliesFirstAndKeepsTheRequestForARetriedPost) {
    ASSERT_TRUE(queue().queue("<REQUEST request_id=\"3\"><COMMAND>SET_MACHINESTATE</COMMAND></REQUEST>"));
    // A scripted reply is returned verbatim, leading space included, and is used up by one
    // request. The next check sees the real queue and gets its "Yes".
    ASSERT_TRUE(queue().scriptReplies(WebManagementQueue::kCheck, {" No"}));
    ASSERT_TRUE(queue().scriptReplies(WebManagementQueue::kPost, {"ERROR 21: Try again later"}));
    EXPECT_EQ(check(fields()).body, " No");
    const QByteArray cookie = session(fields());
    ASSERT_FALSE(get(cookie, fields()).body.isEmpty());
    const QString reply = kHead + "3\"><SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE></RESULT>";
    EXPECT_EQ(post(cookie, reply).body, "ERROR 21: Try again later");
    EXPECT_EQ(post(cookie, reply).body, "Success");
    // The scripted answer counts as a request too: one scripted error and one success make 2.
    EXPECT_EQ(queue().requestCount(WebManagementQueue::kPost), 2);
}

} // namespace
