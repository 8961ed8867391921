#include "AccountServiceWorld.h"
#include "PropertyList.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

class AccountServiceMail : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.started()) << world.startOutput().toStdString(); }

    AccountServiceWorld world;
};

// The notification fields are percent-decoded as a form decoder does ("%41" is "A", "%2B" and a
// raw "+" are both "+"), so a report encoded in full arrives as written; a value escaping only
// "&" and "=" reads the same as long as it holds no "%".
TEST_F(AccountServiceMail, NotificationIsRecordedWithItsFieldsPercentDecoded) {
    const QByteArray body = "EMAIL=a@x.test,b@y.test&SUBJECT=Scheduled backup email notification [alice]&"
                            "CONTENT=Files: 3 %26 more, a%3Db, 1+1%2B1 %2541 %41\nnext line ü";
    const AccountServiceWorld::Answer answer =
        world.post(Scheme::Http, "/cgi-bin/Notify_email_norvane", "application/x-www-form-urlencoded", body);
    EXPECT_EQ(answer.error, QNetworkReply::NoError);
    const QList<QVariantMap> mails = world.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value("path"), "/cgi-bin/Notify_email_norvane");
    EXPECT_EQ(mails[0].value("userAgent"), "Norvane For Mac");
    const QVariantMap fields = mails[0].value("fields").toMap();
    EXPECT_EQ(fields.value("EMAIL"), "a@x.test,b@y.test");
    EXPECT_EQ(fields.value("SUBJECT"), "Scheduled backup email notification [alice]");
    EXPECT_EQ(fields.value("CONTENT"), QString::fromUtf8("Files: 3 & more, a=b, 1+1+1 %41 A\nnext line ü"));

    // Brand B's path is recorded in turn, numbered after the first.
    world.post(Scheme::Http, "/cgi-bin/Notify_email", "application/x-www-form-urlencoded",
               "EMAIL=c@z.test&SUBJECT=s&CONTENT=c");
    ASSERT_EQ(world.mails().size(), 2);
    EXPECT_EQ(world.mails()[1].value("path"), "/cgi-bin/Notify_email");
}

TEST_F(AccountServiceMail, IncompleteNotificationsAreRefusedAndNotRecorded) {
    for (const QByteArray& body : {QByteArray("EMAIL=a@x.test&SUBJECT=s"), QByteArray("SUBJECT=s&CONTENT=c"),
                                   QByteArray("EMAIL=not-an-address&SUBJECT=s&CONTENT=c")}) {
        const AccountServiceWorld::Answer answer =
            world.post(Scheme::Http, "/cgi-bin/Notify_email", "application/x-www-form-urlencoded", body);
        EXPECT_EQ(answer.status, 400) << body.toStdString();
    }
    EXPECT_TRUE(world.mails().isEmpty());
}

// The daemon's feedback post: fields in the percent-escaped query, the report as a multipart
// part in UTF-16 or as the plain body; the monitor's form post is accepted too.
TEST_F(AccountServiceMail, FeedbackReportsAreRecordedInEachForm) {
    const QString report = QString::fromUtf8("Backup failed: ünïcode € report");
    QStringEncoder utf16(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    const QByteArray part =
        "--0xDlIjInVeXcJmZ\r\nContent-Disposition: form-data; name=\"errorreport\"\r\n\r\n" +
        QByteArray(utf16(report)) + "\r\n--0xDlIjInVeXcJmZ--\r\n";
    const QString query = "/cgi-bin/Notify_unicode?EMAIL=support%40norvane.test&SUBJECT=Error%20report&"
                          "user_email=alice%40x.test";
    const QByteArray multipart = "multipart/form-data; boundary=0xDlIjInVeXcJmZ";
    EXPECT_EQ(world.post(Scheme::Http, query, multipart, part, "Norvane  For Mac").error,
              QNetworkReply::NoError);
    EXPECT_EQ(world.post(Scheme::Http, query, multipart, report.toUtf8(), "Norvane  For Mac").error,
              QNetworkReply::NoError);
    EXPECT_EQ(world
                  .post(Scheme::Http, "/cgi-bin/Notify_unicode", "application/x-www-form-urlencoded",
                        "EMAIL=support%40norvane.test&SUBJECT=User+feedback&CONTENT=a+%26+b%2B%2541%0A%C3%A9&"
                        "user_email=bob%40y.test")
                  .error,
              QNetworkReply::NoError);

    const QList<QVariantMap> mails = world.mails();
    ASSERT_EQ(mails.size(), 3);
    EXPECT_EQ(mails[0].value("parts").toMap().value("errorreport"), report);
    EXPECT_EQ(mails[0].value("fields").toMap().value("SUBJECT"), "Error report");
    EXPECT_EQ(mails[0].value("fields").toMap().value("user_email"), "alice@x.test");
    EXPECT_EQ(mails[0].value("userAgent"), "Norvane  For Mac");
    EXPECT_EQ(mails[1].value("text"), report);
    EXPECT_EQ(mails[2].value("fields").toMap().value("SUBJECT"), "User feedback");
    EXPECT_EQ(mails[2].value("fields").toMap().value("CONTENT"), QString::fromUtf8("a & b+%41\n\u00e9"));
    EXPECT_EQ(mails[2].value("fields").toMap().value("user_email"), "bob@y.test");

    // Without its address fields a report is refused.
    EXPECT_EQ(world.post(Scheme::Http, "/cgi-bin/Notify_unicode?SUBJECT=x", multipart, part).status, 400);
    EXPECT_EQ(world.mails().size(), 3);
}

// A service may answer an accepted report with a web page or with nothing; the setting in the
// storage folder says which, and the report is recorded either way.
TEST_F(AccountServiceMail, TheFeedbackReplyIsTextAPageOrNothingAsSet) {
    const struct {
        const char* setting;
        bool html;
        bool empty;
    } cases[] = {{nullptr, false, false}, {"html", true, false}, {"empty", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting) {
            ASSERT_TRUE(
                PropertyList::write(world.storage() + "/feedback.plist", QVariantMap{{"Reply", c.setting}}));
        }
        const qsizetype before = world.mails().size();
        const AccountServiceWorld::Answer answer =
            world.post(Scheme::Http, "/cgi-bin/Notify_unicode", "application/x-www-form-urlencoded",
                       "EMAIL=support%40norvane.test&SUBJECT=s&CONTENT=c&user_email=bob%40y.test");
        EXPECT_EQ(answer.error, QNetworkReply::NoError);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.isEmpty(), c.empty);
        EXPECT_EQ(answer.body.startsWith("<html>"), c.html) << answer.body.toStdString();
        EXPECT_EQ(world.mails().size(), before + 1);
    }
}

} // namespace
