#include "SubaccountRoot.h"
#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "NorvaneforMacController.h"
#include "PrivateFolder.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The reply is trimmed and split at its slashes, and the empty piece before the first slash
// counts. "/srv/acct/boss/home/alice" gives "", srv, acct, boss, home, alice, so the sixth is
// alice. "/srv/acct/home/bob" has five pieces and yields "/", while text without a path yields an
// empty string.
TEST(SubaccountRoot, TheSixthComponentOfTheReplyNamesTheSubaccount) {
    const struct {
        QByteArray reply;
        QString root;
    } cases[] = {
        {"/srv/acct/boss/home/alice\n", "/alice/"},
        {"  /a/b/c/d/e/f/g  ", "/e/"},
        {"/srv/acct/home/bob", "/"},
        {"Invalid account.\n", ""},
        {"", ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SubaccountRoot::fromReply(each.reply), each.root) << each.reply.toStdString();
}

TEST(SubaccountRoot, TheUserIsOneValueOfTheQuery) {
    const QUrl url = SubaccountRoot::url("web.test:8443", "a&b=c d");
    EXPECT_EQ(url.host(), "web.test");
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/cgi-bin/get_subaccount_rootpath.cgi");
    // Left unescaped, the "&" in the name would start a second parameter and the value would read
    // back as "a".
    EXPECT_EQ(QUrlQuery(url).queryItemValue("user", QUrl::FullyDecoded), "a&b=c d");
}

// After the login the root is asked of the account service, off the windows' thread, and kept
// in the details the daemon reads.
TEST(SubaccountRootWorld, TheRootComesFromTheServiceIntoTheDetails) {
    appCoreTestApp();
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.classicAccount("pw");
    account.insert("subAccountRoot", "/srv/acct/boss/home/carol");
    world.putAccount("carol", account);
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
    controller->session().gNorvaneUserName = "carol";
    controller->session().guserName = "carol";
    controller->session().gWebDAVServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
    const QString details = controller->pathForApplicationFile(NorvaneforMacController::kLDBDetailsFilePath);
    ASSERT_TRUE(PrivateFolder::ensureParentOf(details));
    ASSERT_TRUE(DictionaryFile(details).change([](QVariantMap& values) {
        values.insert("User Name", "carol");
        return true;
    }));

    // The spy is connected before the fetch starts, so a quick answer cannot slip past the wait.
    QSignalSpy fetched(controller, &NorvaneforMacController::subaccountPathFetched);
    static_cast<LifecycleServices*>(controller)->fetchSubaccountPath();
    ASSERT_TRUE(fetched.wait(60000));
    EXPECT_EQ(controller->subaccountPath(), "/carol/");
    EXPECT_EQ(controller->ldbDetailForKey("Subaccount Path").toString(), "/carol/");

    controller->session().gNorvaneUserName = "nobody";
    static_cast<LifecycleServices*>(controller)->fetchSubaccountPath();
    ASSERT_TRUE(fetched.wait(60000));
    EXPECT_EQ(controller->subaccountPath(), QString());
    EXPECT_EQ(DictionaryFile(details).read().value("Subaccount Path"), "/carol/");
}

} // namespace
