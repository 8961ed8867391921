#include "OrkaAccountConfiguration.h"

#include "PropertyList.h"
#include "ServiceAccountRequests.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using Result = OrkaAccountConfiguration::Result;

const QString kUser = "alice";
const QString kPassword = "p&w=%+";
// A key with the characters a form treats specially and some beyond ASCII.
const QString kKey = QString::fromUtf8("k&ey=%2B+ \xC3\xA9\xF0\x9F\x94\x91");

// A "&" or "=" in any value, the user name's included, cannot add a field to the form.
TEST(OrkaAccountConfigurationForm, EveryValueIsEncoded) {
    // Unencoded, this user name would end the uid field at "a" and add a field "b" with the value
    // "c".
    const OrkaAccountConfiguration::Account account{"web.test", "a&b=c", "p&w=%+"};
    // A null key selects the default type, and the pvtkey field is left out altogether.
    EXPECT_EQ(OrkaAccountConfiguration::formBody(account, QString()),
              "uid=a%26b%3Dc&pwd=p%26w%3D%25%2B&enctype=default");
    // The key already holds the typed text "%2B", which becomes "%252B", so decoding once gives it
    // back as typed. Its real plus becomes "%2B" and its space "%20".
    EXPECT_EQ(
        OrkaAccountConfiguration::formBody(account, kKey),
        "uid=a%26b%3Dc&pwd=p%26w%3D%25%2B&enctype=private&pvtkey=k%26ey%3D%252B%2B%20%C3%A9%F0%9F%94%91");
}

// The platform's configuration on the account service's stand-in, over verified TLS.
class OrkaAccountConfigurationTest : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // A fatal failure here keeps the test body from running without a server.
        ASSERT_TRUE(world.started());
        QVariantMap account = world.orkaAccount(kPassword);
        account.insert("encryptionConfigured", false);
        world.putAccount(kUser, account);
    }

    OrkaAccountConfiguration::Account account(const QString& password = kPassword) const {
        return {QString("127.0.0.1:%1").arg(world.httpsPort()), kUser, password};
    }
    // Reads the file anew on each call, so it shows the state after the latest request. An unknown
    // user gives an empty map.
    QVariantMap stored() const {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist").value(kUser).toMap();
    }
    // What the account details then say of the key.
    QPair<QString, QString> keyState() {
        ServiceAccountRequests requests(true);
        const QString details = QString::fromUtf8(requests.accountDetails(kUser, kPassword).body);
        const auto attribute = [&details](const QString& name) {
            // The capture runs up to the next quote. A missing attribute gives an empty string,
            // which is what the check of enctype before the configuration compares with.
            const QRegularExpression match(name + "=\"([^\"]*)\"");
            return match.match(details).captured(1);
        };
        return {attribute("cnfgstat"), attribute("enctype")};
    }

    StandinWorld world;
    OrkaAccountConfiguration configuration;
};

TEST_F(OrkaAccountConfigurationTest, APrivateKeyIsConfiguredOnceWithEveryCharacterAsTyped) {
    EXPECT_EQ(keyState(), qMakePair(QString("NOTSET"), QString()));
    ASSERT_EQ(configuration.configure(account(), kKey), Result::Configured);
    EXPECT_EQ(stored().value("privateKey").toString(), kKey);
    EXPECT_EQ(keyState(), qMakePair(QString("SET"), QString("PRIVATE")));

    // Sending the same key again counts as success, while another key or a change to the default
    // type is refused. The stored key is read once more afterwards to show that the refusals left
    // it alone.
    EXPECT_EQ(configuration.configure(account(), kKey), Result::Configured);
    EXPECT_EQ(configuration.configure(account(), "another key"), Result::Refused);
    EXPECT_EQ(configuration.configure(account(), QString()), Result::Refused);
    EXPECT_EQ(stored().value("privateKey").toString(), kKey);
}

TEST_F(OrkaAccountConfigurationTest, TheDefaultKeyIsConfiguredWithoutAKey) {
    ASSERT_EQ(configuration.configure(account(), QString()), Result::Configured);
    EXPECT_FALSE(stored().contains("privateKey"));
    EXPECT_EQ(keyState(), qMakePair(QString("SET"), QString("DEFAULT")));
}

TEST_F(OrkaAccountConfigurationTest, AWrongPasswordIsRefusedAndNoServerIsNoAnswer) {
    EXPECT_EQ(configuration.configure(account("wrong"), kKey), Result::Refused);
    EXPECT_FALSE(stored().contains("privateKey"));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read while the server listens, as serverPort gives 0 after close. Nothing
    // answers on it then, which has to come out as NoAnswer and not as Refused.
    const quint16 port = closed.serverPort();
    closed.close();
    OrkaAccountConfiguration::Account nowhere = account();
    nowhere.quotaServer = QString("127.0.0.1:%1").arg(port);
    EXPECT_EQ(configuration.configure(nowhere, kKey), Result::NoAnswer);
}

} // namespace
