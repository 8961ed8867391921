// The share sheet's endpoints of the account service: the contact list and the share itself.
#include "AccountServiceWorld.h"
#include "PropertyList.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

// Serves both as the request path and as the value expected in a record, which holds the path
// without its query.
const QByteArray kSharePage = "/norvanee/tssjsp/NVORKAGenerateShareNew.jsp";

// Posts shares to the running service and reads back what it recorded in the storage folder.
class AccountServiceShare : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started()) << world.startOutput().toStdString();
        // The password consists largely of characters that need escaping, so a request that
        // matches it proves that the query was decoded exactly once.
        world.putAccount("olga", {{"password", "p&+#%w"}, {"kind", "orka"}, {"state", "active"}});
    }

    // Records are numbered property lists, 1.plist, 2.plist and so on. Reading stops at the first
    // missing number, so the list is empty when nothing was recorded and a gap would hide the
    // records after it.
    QList<QVariantMap> shares() const {
        QList<QVariantMap> records;
        const QDir folder(world.storage() + "/share");
        for (int n = 1; QFile::exists(folder.filePath(QString::number(n) + ".plist")); ++n)
            records << PropertyList::readDictionary(folder.filePath(QString::number(n) + ".plist"));
        return records;
    }

    // The account and the options travel in the query while the shared items travel in the form
    // body, so a test can spoil either one alone.
    AccountServiceWorld::Answer share(const QByteArray& query, const QByteArray& body) const {
        return world.post(Scheme::Https, QString::fromLatin1(kSharePage + "?" + query),
                          "application/x-www-form-urlencoded", body);
    }

    AccountServiceWorld world;
};

TEST_F(AccountServiceShare, AShareIsRecordedWithItsValuesDecoded) {
    // The body repeats the key resdetails once for each item, and every repetition has to survive
    // as its own entry. In the query "a%26b%2Bc" must arrive as "a&b+c".
    const AccountServiceWorld::Answer answer = share(
        "username=olga&password=p%26%2B%23%25w&sharepassword=a%26b%2Bc&downloads=40&writeenable=1&newfile=0&"
        "imagegallery=0&locking=0&mailto=a%2Btag%40example.com%2Cb%40x.test&mailcc=&validdays=15",
        "&resdetails=<filename>Sub</filename><filepath>%2FDocuments%2F</filepath><fileflag>0</fileflag>"
        "&resdetails=<filename>a%26b%20c.txt</filename><filepath>%2F</filepath><fileflag>1</fileflag>");
    EXPECT_EQ(answer.error, QNetworkReply::NoError);
    const QList<QVariantMap> records = shares();
    ASSERT_EQ(records.size(), 1) << answer.body.toStdString();
    EXPECT_EQ(records[0].value("path").toString(), QString::fromLatin1(kSharePage));
    const QVariantMap fields = records[0].value("fields").toMap();
    EXPECT_EQ(fields.value("mailto"), "a+tag@example.com,b@x.test");
    EXPECT_EQ(fields.value("password"), "p&+#%w");
    EXPECT_EQ(fields.value("sharepassword"), "a&b+c");
    const QVariantList items = records[0].value("items").toList();
    ASSERT_EQ(items.size(), 2);
    // Comparing whole maps also rules out extra keys. The values stay strings, including the flag,
    // and the folder path keeps its closing slash.
    EXPECT_EQ(items[0].toMap(),
              (QVariantMap{{"filename", "Sub"}, {"filepath", "/Documents/"}, {"fileflag", "0"}}));
    EXPECT_EQ(items[1].toMap(),
              (QVariantMap{{"filename", "a&b c.txt"}, {"filepath", "/"}, {"fileflag", "1"}}));
}

// A share page decodes its values as a form decoder does: an address sent without escapes loses
// its "+".
TEST_F(AccountServiceShare, AnUnescapedPlusArrivesAsABlank) {
    share("username=olga&password=p%26%2B%23%25w&mailto=a+tag@example.com&mailcc=",
          "&resdetails=<filename>a</filename><filepath>%2F</filepath><fileflag>1</fileflag>");
    ASSERT_EQ(shares().size(), 1);
    EXPECT_EQ(shares()[0].value("fields").toMap().value("mailto"), "a tag@example.com");
}

TEST_F(AccountServiceShare, SharesThatCannotBeRightAreRefusedAndNotRecorded) {
    // A well-formed item shared by the cases that test something else, so that each case has a
    // single reason to be refused.
    const QByteArray item =
        "&resdetails=<filename>a</filename><filepath>%2F</filepath><fileflag>1</fileflag>";
    const struct {
        const char* name;
        QByteArray query;
        QByteArray body;
    } cases[] = {
        {"wrong password", "username=olga&password=wrong&mailto=b%40x.test&mailcc=", item},
        {"unknown user", "username=nobody&password=p%26%2B%23%25w&mailto=b%40x.test&mailcc=", item},
        {"no recipient", "username=olga&password=p%26%2B%23%25w&mailto=&mailcc=", item},
        {"no item", "username=olga&password=p%26%2B%23%25w&mailto=b%40x.test&mailcc=", ""},
        {"malformed item", "username=olga&password=p%26%2B%23%25w&mailto=b%40x.test&mailcc=",
         "&resdetails=<filename>a</filename><fileflag>1</fileflag>"},
    };
    // The last case leaves out the filepath element. Each refusal is known by the start of its
    // body.
    for (const auto& c : cases) {
        const AccountServiceWorld::Answer answer = share(c.query, c.body);
        EXPECT_TRUE(answer.body.startsWith("FAILURE")) << c.name << ": " << answer.body.toStdString();
    }
    // Checked once after the loop, which covers all the cases, since no test step clears the share
    // folder in between.
    EXPECT_TRUE(shares().isEmpty());
}

TEST_F(AccountServiceShare, TheContactListIsTheAccountsStoredReply) {
    const struct {
        const char* name;
        QString stored;
        QByteArray reply;
    } cases[] = {
        {"list", "bob@x.test ; carol@y.test;none", "bob@x.test ; carol@y.test;none"},
        {"web page", "<html><body>error</body></html>", "<html><body>error</body></html>"},
        {"none stored", "", ""},
    };
    for (const auto& c : cases) {
        // Replaces the stored text on each pass. The service must hand it on unchanged, even when
        // it is a web page and no list of contacts, and both brands' paths must give the same
        // answer.
        world.changeAccount("olga", "contactList", c.stored);
        for (const char* path :
             {"/norvanee/jsp/NorvaneGetContactList.jsp", "/ziroderi/jsp/TessaryGetContactList.jsp"}) {
            const AccountServiceWorld::Answer answer = world.get(Scheme::Https, path, "user=olga");
            EXPECT_EQ(answer.body, c.reply) << c.name << " " << path;
        }
    }
    // An unknown user gets an empty body, just like an account with no stored contacts, so a
    // caller cannot tell the two apart.
    EXPECT_TRUE(
        world.get(Scheme::Https, "/norvanee/jsp/NorvaneGetContactList.jsp", "user=nobody").body.isEmpty());
}

} // namespace
