#include "AccountServiceWorld.h"
#include "StandinWorld.h"
#include "SynchronousWrapper.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

// Each brand has its own details script. Which fields come back depends on the account's kind as
// well as on the script asked.
const char* const detailsA = "/cgi-bin/get_norvane_orka_details_xml_ip.cgi";
const char* const detailsB = "/cgi-bin/get_tswin_orka_details_xml_ip.cgi";

// The attributes of the first element that has any, as the system's XML reader takes them.
QMap<QString, QString> firstAttributes(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    // The reader also reports its end after a parse error, so malformed XML finishes the loop and
    // gives an empty map; every value looked up in it is then empty.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && !reader.attributes().isEmpty()) {
            QMap<QString, QString> attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            return attributes;
        }
    }
    return {};
}

// A brand-A account "alice" (password "pw 1&=") mapped onto the classic storage user "alice_c".
QVariantMap brandAAccount() {
    // Holds two pairs of credentials: the table key with "password" is the storage pair, and
    // "serviceUser" with "servicePassword" is the pair the user logs in with. The quota is 5 *
    // 1024^3 bytes, beyond a 32-bit int, hence the explicit qint64.
    return {{"password", "pw2"},
            {"kind", "classic"},
            {"state", "active"},
            {"storageServer", "store.test"},
            {"quotaBytes", qint64(5368709120)},
            {"plan", "Personal"},
            {"serviceUser", "alice"},
            {"servicePassword", "pw 1&="},
            {"mainServer", "www5.test"},
            {"quotaServer", "quota5.test"}};
}

// Has no service pair, so the table key and its password are the login itself. There is no
// "created" or "subAccountRoot" entry either, and some tests count on the defaults this brings.
QVariantMap orkaAccount() {
    return {{"password", "secret"},
            {"kind", "orka"},
            {"state", "active"},
            {"storageServer", "orka1.test"},
            {"quotaBytes", qint64(10737418240)},
            {"quotaServer", "orkaweb1.test"},
            {"mainServer", "www5.test"},
            {"privateKey", "k3y"},
            {"plan", "Business"}};
}

class AccountService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.started()) << world.startOutput().toStdString(); }

    // Refusals that come as ordinary text still count as successful requests here. Tests that
    // expect an HTTP error status call world.get directly, because this helper would report a
    // failure. It uses EXPECT since ASSERT macros cannot return from a function with a result.
    QByteArray getText(Scheme scheme, const QString& path, const QByteArray& query) {
        const AccountServiceWorld::Answer answer = world.get(scheme, path, query);
        EXPECT_EQ(answer.error, QNetworkReply::NoError) << path.toStdString();
        return answer.body;
    }

    // The test framework builds a new fixture for each test, so accounts and switches set in one
    // test do not carry over to the next.
    AccountServiceWorld world;
};

TEST_F(AccountService, StartPrintsBothPortsAndKeepsTheServerKeyPrivate) {
    // Together the three checks fix the order of the output: the rsync port first, then HTTP, then
    // HTTPS as the last line.
    EXPECT_TRUE(world.startOutput().startsWith("rsync-port="));
    EXPECT_TRUE(world.startOutput().contains("\nhttp-port=" + QByteArray::number(world.httpPort()) + "\n"));
    EXPECT_TRUE(world.startOutput().endsWith("\nhttps-port=" + QByteArray::number(world.httpsPort()) + "\n"));
    // QFile's permission flags use one hex digit for each class of user, so 0x0077 covers
    // everything granted to the group and to others. A nonzero result means that somebody besides
    // the owner has access.
    for (const char* file : {"/tls/server.key", "/tls/ca.key"})
        EXPECT_EQ(QFileInfo(world.storage() + file).permissions() & 0x0077, 0) << file;
    EXPECT_EQ(QFileInfo(world.storage() + "/tls").permissions() & 0x0077, 0);
}

// Uses no fixture, because the test must stop the service through the script and watch the process
// itself.
TEST(AccountServiceStart, StopEndsTheServiceAndNeverAProcessItDidNotStart) {
    TempRoot root;
    const QString storage = root.path("storage");
    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_ACCOUNT_SERVICE", AccountServiceWorld::program());
    start.setProcessEnvironment(environment);
    start.start(StandinWorld::startScript(), {storage});
    ASSERT_TRUE(start.waitForFinished(60000));
    // The script has to finish while the service goes on running; the process id it leaves in the
    // storage folder is the only handle the test has on it.
    ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    QFile pidFile(storage + "/account-service/service.pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    pidFile.close();
    EXPECT_TRUE(StandinWorld::processRuns(pid));
    EXPECT_EQ(StandinWorld::runScript({"--stop", storage}).exitCode, 0);
    EXPECT_FALSE(StandinWorld::processRuns(pid));
    EXPECT_FALSE(QFile::exists(storage + "/account-service/ports"));

    // Stands for a process id that went stale and now belongs to something else. The stop script
    // must still succeed, yet leave this process alone.
    QProcess bystander;
    bystander.start("sleep", {"30"});
    ASSERT_TRUE(bystander.waitForStarted());
    writeText(storage + "/account-service/service.pid", QByteArray::number(bystander.processId()));
    EXPECT_EQ(StandinWorld::runScript({"--stop", storage}).exitCode, 0);
    EXPECT_TRUE(StandinWorld::processRuns(bystander.processId()));
    // Ends the helper process before its QProcess is destroyed. The checks above are EXPECTs, so
    // this is reached even when one of them fails.
    bystander.kill();
    bystander.waitForFinished();
}

// Each account kind gets the fields its callers read, over HTTPS and over plain HTTP.
TEST_F(AccountService, DetailsGiveTheFieldsOfEachAccountKind) {
    world.putAccount("alice_c", brandAAccount());
    world.putAccount("bob", orkaAccount());
    // No servers are given for this account, which is what brings out the defaults checked at the
    // end of the loop.
    world.putAccount("carol", {{"password", "pw3"}, {"kind", "classic"}, {"quotaBytes", qint64(1048576)}});
    for (const Scheme scheme : {Scheme::Https, Scheme::Http}) {
        SCOPED_TRACE(httpsName(scheme).toStdString());
        const auto norvane =
            firstAttributes(getText(scheme, detailsA, "username=alice&password=pw%201%26%3D"));
        EXPECT_EQ(norvane.value("acctype"), "NORVANE");
        EXPECT_EQ(norvane.value("accstat"), "A");
        EXPECT_EQ(norvane.value("server1"), "www5.test");
        EXPECT_EQ(norvane.value("server2"), "store.test");
        EXPECT_EQ(norvane.value("server5"), "quota5.test");
        EXPECT_EQ(norvane.value("quota"), "5368709120");
        EXPECT_EQ(norvane.value("plan"), "Personal");
        // Logging in with the service pair returns the storage pair, which the caller needs for
        // the transfer itself.
        EXPECT_EQ(norvane.value("mappeduser"), "alice_c");
        EXPECT_EQ(norvane.value("mappedpassword"), "pw2");
        EXPECT_FALSE(norvane.contains("message"));

        const auto orka = firstAttributes(getText(scheme, detailsB, "username=bob&password=secret"));
        // For this kind the table's servers come back under other names: storageServer as
        // orkasrvrip, quotaServer as orkawebsrvr and mainServer as jspsrvr.
        EXPECT_EQ(orka.value("acctype"), "TSSYNC");
        EXPECT_EQ(orka.value("orkasrvrip"), "orka1.test");
        EXPECT_EQ(orka.value("orkawebsrvr"), "orkaweb1.test");
        EXPECT_EQ(orka.value("jspsrvr"), "www5.test");
        EXPECT_EQ(orka.value("quota"), "10737418240");
        EXPECT_EQ(orka.value("cnfgstat"), "SET");
        EXPECT_EQ(orka.value("enctype"), "PRIVATE");
        EXPECT_EQ(orka.value("plan"), "Business");

        // Brand B's classic account reports kilobytes; its servers default to this service.
        const auto tswin = firstAttributes(getText(scheme, detailsB, "username=carol&password=pw3"));
        EXPECT_EQ(tswin.value("acctype"), "TSWIN");
        // 1048576 bytes / 1024 = 1024, while brand A's script above gives the same table entry in
        // plain bytes.
        EXPECT_EQ(tswin.value("quota"), "1024");
        EXPECT_EQ(tswin.value("server5"), QString("127.0.0.1:%1").arg(world.httpsPort()));
    }
}

TEST_F(AccountService, UsedQuotaFollowsTheStoredFilesUnlessTheTableSetsIt) {
    world.putAccount("bob", orkaAccount());
    QFile file(world.storage() + "/data/bob/f.bin");
    // Opening does not create folders, so this relies on putAccount having left the account's data
    // folder in place.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    // Closing flushes the 3000 bytes to disk, where the service has to find them for the next
    // request.
    file.close();
    EXPECT_EQ(
        firstAttributes(getText(Scheme::Https, detailsB, "username=bob&password=secret")).value("quota_used"),
        "3000");
    // The stored file is still there, so the new figure shows that the table's entry wins over the
    // counted size.
    world.changeAccount("bob", "quotaUsedBytes", qint64(1048576));
    EXPECT_EQ(
        firstAttributes(getText(Scheme::Https, detailsB, "username=bob&password=secret")).value("quota_used"),
        "1048576");
}

// The refusals and the account states the login tells apart, each from the table at the time.
TEST_F(AccountService, DetailsTellRefusalsAndStatesApart) {
    world.putAccount("alice_c", brandAAccount());
    struct Case {
        const char* query;
        const char* message;
        const char* desc;
    };
    // The second case mixes the two pairs, the storage name with the service password, and must
    // fail like any wrong password.
    for (const Case& c : {Case{"username=alice&password=wrong", "FAILURE", "passwords do not match"},
                          Case{"username=alice_c&password=pw%201%26%3D", "FAILURE", "passwords do not match"},
                          Case{"username=nobody&password=x", "FAILURE", "no such user"},
                          Case{"username=alice", "FAILURE", "missing parameter"},
                          Case{"password=pw2", "FAILURE", "missing parameter"}}) {
        const auto attributes = firstAttributes(getText(Scheme::Https, detailsA, c.query));
        EXPECT_EQ(attributes.value("message"), c.message) << c.query;
        EXPECT_EQ(attributes.value("desc"), c.desc) << c.query;
    }
    // The storage pair logs in as well.
    EXPECT_EQ(
        firstAttributes(getText(Scheme::Https, detailsA, "username=alice_c&password=pw2")).value("accstat"),
        "A");

    for (const auto& [state, letter] :
         {std::pair{"expired", "E"}, {"cancelled", "C"}, {"maintenance", "M"}}) {
        world.changeAccount("alice_c", "state", state);
        const auto attributes =
            firstAttributes(getText(Scheme::Https, detailsA, "username=alice&password=pw%201%26%3D"));
        // An expired, cancelled or suspended account still logs in: the state is told by its
        // letter alone, without the message that marks a refusal.
        EXPECT_EQ(attributes.value("accstat"), letter) << state;
        EXPECT_FALSE(attributes.contains("message"));
    }
    // This flag takes the place of the normal answer although the credentials are right.
    world.changeAccount("alice_c", "windowsUser", true);
    EXPECT_EQ(firstAttributes(getText(Scheme::Https, detailsA, "username=alice&password=pw%201%26%3D"))
                  .value("desc"),
              "windows_user");
}

TEST_F(AccountService, CredentialMappingAnswersBothPairsOfCredentials) {
    world.putAccount("alice_c", brandAAccount());
    const char* const path = "/cgi-bin/norvanee_get_tessary_and_norvane_new";
    // The reply joins the storage user, its password, the quota in bytes and the plan with colons.
    // Either pair of credentials leads to the same line.
    EXPECT_EQ(getText(Scheme::Https, path, "user=alice&pass=pw%201%26%3D"),
              "tessary:alice_c:pw2:5368709120:Personal");
    EXPECT_EQ(getText(Scheme::Https, path, "user=alice_c&pass=pw2"),
              "tessary:alice_c:pw2:5368709120:Personal");
    QSet<QByteArray> refusals;
    for (const char* query : {"user=alice&pass=pw2", "user=zed&pass=pw2", "user=alice"}) {
        const QByteArray reply = getText(Scheme::Https, path, query);
        EXPECT_FALSE(reply.startsWith("tessary:")) << query;
        refusals.insert(reply);
    }
    // The set drops duplicates, so three entries mean that a wrong password, an unknown user and a
    // missing password each get a text of their own.
    EXPECT_EQ(refusals.size(), 3);
    world.changeAccount("alice_c", "windowsUser", true);
    EXPECT_EQ(getText(Scheme::Https, path, "user=alice&pass=pw%201%26%3D"), "windows_user");
}

TEST_F(AccountService, RecalculationGivesKilobytesAndRefusesWithHtml) {
    world.putAccount("alice_c", brandAAccount());
    world.changeAccount("alice_c", "quotaUsedBytes", qint64(1048576));
    const char* const path = "/cgi-bin/recalculate_mac.cgi";
    const QByteArray reply = getText(Scheme::Https, path, "USER=alice_c&PASSWD=pw2");
    // Total and used space stand before the first tab, in kilobytes: 5368709120 / 1024 = 5242880
    // and 1048576 / 1024 = 1024.
    EXPECT_EQ(reply.split('\t').first(), "5242880:1024");
    // A refusal is recognised by the word HTML, so a good reply must not contain it anywhere.
    EXPECT_FALSE(reply.contains("HTML"));
    EXPECT_TRUE(getText(Scheme::Https, path, "USER=alice&PASSWD=pw%201%26%3D").startsWith("5242880:1024\t"));
    for (const char* query : {"USER=alice_c&PASSWD=bad", "USER=x&PASSWD=pw2", "USER=alice_c"})
        EXPECT_TRUE(getText(Scheme::Https, path, query).contains("HTML")) << query;
}

TEST_F(AccountService, AccountStatusOverHttpNamesExpiredAndCancelled) {
    world.putAccount("carol", {{"password", "p&w"}, {"kind", "classic"}});
    const char* const path = "/cgi-bin/get_account_status";
    // The "&" in the password has to be escaped, since a raw one would end the value early.
    const QByteArray query = "user=carol&password=p%26w";
    const QByteArray active = getText(Scheme::Http, path, query);
    EXPECT_FALSE(active.contains("Expired") || active.contains("Cancelled"));
    world.changeAccount("carol", "state", "expired");
    EXPECT_TRUE(getText(Scheme::Http, path, query).contains("Expired"));
    world.changeAccount("carol", "state", "cancelled");
    const QByteArray cancelled = getText(Scheme::Http, path, query);
    EXPECT_TRUE(cancelled.contains("Cancelled"));
    EXPECT_FALSE(cancelled.contains("Expired"));
    world.changeAccount("carol", "state", "maintenance");
    const QByteArray maintenance = getText(Scheme::Http, path, query);
    EXPECT_FALSE(maintenance.contains("Expired") || maintenance.contains("Cancelled"));
    // A wrong password never reads as a state.
    world.changeAccount("carol", "state", "expired");
    // The account is set back to expired first, so a reply that revealed the state without
    // checking the password would be caught here.
    const QByteArray refused = getText(Scheme::Http, path, "user=carol&password=pw");
    EXPECT_FALSE(refused.contains("Expired") || refused.contains("Cancelled"));
    EXPECT_NE(refused, getText(Scheme::Http, path, "user=carol"));
}

TEST_F(AccountService, ServerLookupsAndUpgradePage) {
    world.putAccount("bob", orkaAccount());
    const QByteArray orka =
        getText(Scheme::Http, "/cgi-bin/get_nvorka_server.pl", "username=bob&password=secret");
    const QList<QByteArray> lines = orka.split('\n');
    // Must stay an ASSERT, because the lines below index into the list.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Orka Server Hostname: orka1.test");
    EXPECT_EQ(lines[1], "Orka Web API Hostname: orkaweb1.test");
    EXPECT_FALSE(getText(Scheme::Http, "/cgi-bin/get_nvorka_server.pl", "username=bob&password=x")
                     .contains("Orka Server Hostname"));

    const QList<QByteArray> words =
        getText(Scheme::Https, "/cgi-bin/get_location_all_webdav", "user=bob").trimmed().split(' ');
    // The words are read by position, so their number is part of the format. This lookup needs
    // only the user name.
    ASSERT_EQ(words.size(), 5);
    EXPECT_TRUE(words[0].endsWith("127.0.0.1"));
    EXPECT_EQ(words[1], "orka1.test");
    EXPECT_EQ(words[4], "orkaweb1.test");
    EXPECT_EQ(getText(Scheme::Https, "/cgi-bin/get_location_all_webdav", "user=nobody"),
              "Invalid account.\n");

    // The caller sends the quota as a decimal fraction. The page only has to contain the whole
    // number, and leaving the parameter out is answered with status 400.
    const QByteArray page =
        getText(Scheme::Https, "/norvanee/jsp/NVEUpgradeApp.jsp", "username=bob&quota=1048576.000000");
    EXPECT_TRUE(page.contains("<html>"));
    EXPECT_TRUE(page.contains("1048576"));
    EXPECT_EQ(world.get(Scheme::Https, "/norvanee/jsp/NVEUpgradeApp.jsp", "username=bob").status, 400);
}

// A sub-account's root as the table sets it; a main account's is its own home folder.
TEST_F(AccountService, SubAccountRootsAndUnknownUsers) {
    QVariantMap sub = orkaAccount();
    sub.insert("subAccountRoot", "/srv/acct/boss/home/carol");
    world.putAccount("carol", sub);
    world.putAccount("bob", orkaAccount());
    const char* const script = "/cgi-bin/get_subaccount_rootpath.cgi";
    EXPECT_EQ(getText(Scheme::Https, script, "user=carol"), "/srv/acct/boss/home/carol\n");
    // Without an entry in the table the root falls back to "/home/" and the user's name.
    EXPECT_EQ(getText(Scheme::Https, script, "user=bob"), "/home/bob\n");
    EXPECT_EQ(getText(Scheme::Https, script, "user=nobody"), "Invalid account.\n");
}

// The programs ask an account's main server, the web host, for the user status over plain HTTP:
// it answers there as on the HTTP port, and still speaks HTTPS to whoever opens with TLS.
TEST_F(AccountService, TheWebHostAnswersTheUserStatusOverPlainHttpAndKeepsHttps) {
    QVariantMap old = orkaAccount();
    old.insert("created", "2009-05-01 08:00:00");
    world.putAccount("olga", old);
    world.putAccount("bob", orkaAccount());
    // The same three answers are expected on every route. One account has its own creation time
    // and the other shows the default.
    for (const Scheme scheme : {Scheme::Http, Scheme::HttpToWebHost, Scheme::Https}) {
        const int asked = int(scheme);
        EXPECT_EQ(getText(scheme, "/cgi-bin/get_user_status", "user=bob"), "bob active 2011-03-14 09:30:00\n")
            << asked;
        EXPECT_EQ(getText(scheme, "/cgi-bin/get_user_status", "user=olga"),
                  "olga active 2009-05-01 08:00:00\n")
            << asked;
        EXPECT_EQ(getText(scheme, "/cgi-bin/get_user_status", "user=nobody"), "Invalid account.\n") << asked;
    }
}

TEST_F(AccountService, UnknownPathsAndWrongMethodsAreRefused) {
    EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/no_such.cgi", "").status, 404);
    // The path is known but takes only a POST, hence 405 and not 404.
    EXPECT_EQ(world.get(Scheme::Http, "/cgi-bin/Notify_email", "EMAIL=a@b").status, 405);
}

// The client trusts the test CA only through its configuration; without it the handshake fails.
TEST_F(AccountService, AClientThatDoesNotTrustTheTestCaFailsTheHandshake) {
    world.putAccount("carol", {{"password", "pw3"}, {"kind", "classic"}});
    // The same request is sent twice and only the TLS configuration differs, so the failure can
    // come only from the missing trust.
    const AccountServiceWorld::Answer untrusted = world.getWith(
        QSslConfiguration::defaultConfiguration(), "/cgi-bin/get_account_status?user=carol&password=pw3");
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(untrusted.body.isEmpty());
    const AccountServiceWorld::Answer trusted =
        world.getWith(world.trustingTestCa(), "/cgi-bin/get_account_status?user=carol&password=pw3");
    EXPECT_EQ(trusted.error, QNetworkReply::NoError);
}

// The accounts table's switch closes the next connections of either socket before a byte is read
// or written, counting down in the table; once it is spent the service answers again.
TEST_F(AccountService, TheDropSwitchClosesExactlyTheNextConnections) {
    world.putAccount("carol", {{"password", "pw3"}, {"kind", "classic"}});
    setConnectionsToDrop(world.storage(), 2);
    // One connection to each port uses up the count of two, which shows that both sockets share a
    // single counter.
    for (const int port : {world.httpsPort(), world.httpPort()}) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", quint16(port));
        ASSERT_TRUE(socket.waitForConnected(10000)) << port;
        // The service may already have closed the connection by now. waitForDisconnected returns
        // false on an unconnected socket, so the state is tested first.
        EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(30000))
            << port;
        EXPECT_TRUE(socket.readAll().isEmpty()) << port;
    }
    EXPECT_EQ(connectionsToDrop(world.storage()), 0);
    EXPECT_EQ(getText(Scheme::Https, "/cgi-bin/get_account_status", "user=carol&password=pw3"),
              "Account Active\n");
    // An ordinary request after the count is spent must leave it at zero and not take it below.
    EXPECT_EQ(connectionsToDrop(world.storage()), 0);
}

// One run of the delay test; an empty reply means that the caller is expected to time out.
struct DelayCase {
    int delaySeconds;
    int timeoutSeconds;
    QByteArray reply;
};

// The delay switch holds each reply, whole, while the connection stays: a caller that waits
// longer than the delay gets the whole answer, one that gives up first gets nothing.
TEST_F(AccountService, TheDelaySwitchHoldsEachReplyWhole) {
    world.putAccount("carol", {{"password", "pw3"}, {"kind", "classic"}});
    // The first caller waits 120 seconds for a reply held for 3, the second gives up after 2
    // seconds of a 600-second delay.
    for (const DelayCase& c : {DelayCase{3, 120, "Account Active\n"}, DelayCase{600, 2, QByteArray()}}) {
        setReplyDelaySeconds(world.storage(), c.delaySeconds);
        SynchronousWrapper::Request request;
        request.url = QUrl(QString("http://127.0.0.1:%1/cgi-bin/get_account_status?user=carol&password=pw3")
                               .arg(world.httpPort()));
        request.timeoutSeconds = c.timeoutSeconds;
        SynchronousWrapper wrapper;
        SynchronousWrapper::Error error;
        EXPECT_EQ(wrapper.sendSynchronousRequest(request, &error), c.reply) << c.delaySeconds;
        // The error must be set exactly when no reply is expected, so a timeout cannot pass for an
        // empty answer.
        EXPECT_EQ(error.isNull(), !c.reply.isEmpty()) << c.delaySeconds;
    }
    // Without this reset the closing request would be held for the 600 seconds left by the last
    // case.
    setReplyDelaySeconds(world.storage(), 0);
    EXPECT_EQ(getText(Scheme::Http, "/cgi-bin/get_account_status", "user=carol&password=pw3"),
              "Account Active\n");
}

} // namespace
