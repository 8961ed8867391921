#include "WMCommandExecuter.h"
#include "LogWritter.h"
#include "SiteFixture.h"
#include "SynchronousWrapper.h"
#include "WMCommandManger.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A handler that answers every command with a body of SET_MACHINESTATE's form and counts its runs.
class CountingCommand : public WMCommand {
public:
    // The count is kept outside the handler, since a new handler is made for each command.
    CountingCommand(const WMGetCGIData& data, int* runs) : mData(data), mRuns(runs) {}
    QString PostXMLData() override {
        ++*mRuns;
        return envelope(mData, "<SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE>");
    }

private:
    WMGetCGIData mData;
    int* mRuns;
};

class WMCommandExchange : public ::testing::Test {
protected:
    // The machine name is a parameter so that a derived fixture can run the same exchange under
    // another one.
    explicit WMCommandExchange(const QString& machine = "Studio__MAC") : site(machine) {}
    void SetUp() override {
        ASSERT_TRUE(site.world.started());
        // The shared writer belongs to the whole process, so it has to be pointed at this test's
        // folder again before each test.
        LogWritter::SharedLogWritter().SetLogFileLocation(site.world.path("trace.log"));
        openSession();
    }
    void openSession() const {
        site.queue().change([](QVariantMap& values) {
            values.insert("session", "s3ss10n");
            return true;
        });
    }
    // With false the handler function stays empty, and the request is answered without the
    // counting handler. The function holds the fixture's address, so the services must not be used
    // after the fixture is gone.
    WMCommandExecuter::Services services(bool countingHandler = true) {
        WMCommandExecuter::Services services{
            *site.resources, *site.errors, site.connection, site.sleeper, {}};
        if (countingHandler)
            services.handlers = [this](const WMUser&, const WMGetCGIData& data) {
                return std::make_unique<CountingCommand>(data, &runs);
            };
        return services;
    }
    // The id goes into the XML as it is; the caller escapes reserved characters.
    void queue(const QString& id) const {
        site.queue().queue("<REQUEST request_id=\"" + id +
                           "\"><COMMAND>SET_MACHINESTATE</COMMAND></REQUEST>");
    }
    // The site also records posts that it did not accept; these are left out here.
    QVariantList accepted() const {
        QVariantList posts;
        for (const QVariant& post : site.queue().posts()) {
            if (post.toMap().value("accepted").toBool())
                posts << post;
        }
        return posts;
    }

    SiteFixture site;
    int runs = 0;
};

TEST_F(WMCommandExchange, FetchesTheNextAtOnceAfterASuccessAndEndsAfterFiveEmptyFetches) {
    queue("1");
    queue("a&quot;b&lt;c&amp;d");
    WMCommandManger manager(*site.user, services());
    EXPECT_EQ(manager.CommandPoll("s3ss10n"), 0);
    EXPECT_EQ(runs, 2);
    const QVariantList posts = accepted();
    ASSERT_EQ(posts.size(), 2);
    // The id is unescaped when the request is parsed and has to come back to the site as the plain
    // text a"b<c&d.
    EXPECT_EQ(posts.at(1).toMap().value("request_id").toString(), "a\"b<c&d");
    EXPECT_EQ(site.sleeper.pauses, 5) << "only the five fetches that found nothing pause";
    EXPECT_EQ(site.sleeper.last, std::chrono::milliseconds(5000));
    // Two fetches that brought a command and five that brought none make seven.
    EXPECT_EQ(site.queue().requestCount(WebManagementQueue::kGet), 7);
}

TEST_F(WMCommandExchange, RunsTheCommandOnceWhenItsAnswerIsPostedAgain) {
    queue("1");
    // The site answers the first post with this error and the following one as usual. The result
    // must be kept and sent again, because running the command a second time could repeat its
    // effect.
    ASSERT_TRUE(site.queue().scriptReplies(WebManagementQueue::kPost, {"ERROR 21: Try again later"}));
    WMCommandExecuter executer("s3ss10n", *site.user, services());
    executer.CheckForCommand();
    EXPECT_EQ(executer.CommandState(), WMCommandExecuter::Accepted);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(site.queue().requestCount(WebManagementQueue::kPost), 2);
    EXPECT_EQ(accepted().size(), 1);
    EXPECT_EQ(site.sleeper.pauses, 1);
}

TEST_F(WMCommandExchange, AnswersAnUnknownCommandWithTheDefinedFailure) {
    site.queue().queue("<REQUEST request_id=\"9\"><COMMAND>FORMAT_DISK</COMMAND></REQUEST>");
    WMCommandExecuter executer("s3ss10n", *site.user, services(false));
    executer.CheckForCommand();
    // The state tells that the site took the answer, not that the command succeeded.
    EXPECT_EQ(executer.CommandState(), WMCommandExecuter::Accepted);
    const QVariantList posts = accepted();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().toMap().value("xmldata").toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"9\"><FAILED>Unknown "
              "command</FAILED></RESULT>");
}

TEST_F(WMCommandExchange, EndsWithoutRunningAnythingWhenTheSiteRefusesTheSession) {
    // A command is waiting, so a run count of zero shows that the refused session kept it back.
    queue("1");
    WMCommandExecuter executer("forged", *site.user, services());
    executer.CheckForCommand();
    EXPECT_EQ(executer.CommandState(), WMCommandExecuter::NotParsed);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(site.sleeper.pauses, 0);
    EXPECT_TRUE(site.queue().posts().isEmpty());
}

// What a web server may send in the site's place is no answer: one pause and the exchange ends,
// the waiting command neither run nor answered.
TEST_F(WMCommandExchange, AnHtmlPageAnEmptyOrAnOversizedFetchIsNoAnswer) {
    queue("1");
    const QList<std::pair<const char*, QVariant>> replies = {
        {"an HTML error page", QVariantMap{{"errorPage", "<html><body>Not Found</body></html>"}}},
        {"an empty reply", QString()},
        {"a reply over the limit", QVariantMap{{"bytes", SynchronousWrapper::maximumReplySize() + 1}}},
    };
    for (const auto& [name, reply] : replies) {
        // The pauses are counted per reply, while the runs and posts are checked once for all
        // three after the loop.
        site.sleeper.pauses = 0;
        ASSERT_TRUE(site.queue().scriptAnswers(WebManagementQueue::kGet, QVariantList{reply}));
        WMCommandExecuter executer("s3ss10n", *site.user, services());
        executer.CheckForCommand();
        EXPECT_EQ(executer.CommandState(), WMCommandExecuter::NotParsed) << name;
        EXPECT_EQ(site.sleeper.pauses, 1) << name;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(site.queue().posts().isEmpty());
    QFile trace(site.world.path("trace.log"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // Each of the three replies leaves one such line in the trace.
    EXPECT_EQ(trace.readAll().count("GET request resulted nil"), replies.size());
}

class WMCommandExchangeNonAscii : public WMCommandExchange {
protected:
    // The name mixes characters of one, two and three UTF-8 bytes, a blank and characters with a
    // meaning of their own in a form body.
    WMCommandExchangeNonAscii() : WMCommandExchange(QString::fromUtf8("B\u00fcr\u00f6 \u6771&=%+__MAC")) {}
};

// The body's length is its UTF-8 byte count, and every value reaches the site as it was.
TEST_F(WMCommandExchangeNonAscii, PostsNonAsciiAndReservedCharactersWhole) {
    queue("1");
    WMCommandExecuter executer("s3ss10n", *site.user, services());
    executer.CheckForCommand();
    EXPECT_EQ(executer.CommandState(), WMCommandExecuter::Accepted);
    const QVariantList posts = accepted();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().toMap().value("hostname").toString(), site.user->MPCName());
    const QByteArray body = WMCommandExecuter::postBody(*site.user, "<x/>");
    EXPECT_FALSE(body.contains(' '));
    // Four fields take three "&" and four "=". A machine name sent unescaped would add one of
    // each.
    EXPECT_EQ(body.count('&'), 3);
    EXPECT_EQ(body.count('='), 4);
}

} // namespace
