/*
 * Builds stunnel configuration texts from settings and compares them with the lines expected.
 * settingsFor() and proxy() supply the input, linesOf() splits the generated text, and single
 * tests change one setting at a time. The later golden cases compare whole texts, so a new, moved
 * or reworded line shows up there even where the tests of single lines still pass.
 */
#include "StunnelConfiguration.h"
#include "tessaryExtension.h"

#include <gtest/gtest.h>

namespace {

// Both the local accept port and the remote port depend on the brand: 43721 to 10900 for brand A,
// 43719 to 443 for the other.
StunnelConfiguration::Settings settingsFor(bool brandA, const QVariantMap& proxy = {}) {
    StunnelConfiguration::Settings settings;
    settings.pidFile = "/data/Tunnel/stunnel.pid";
    settings.brandA = brandA;
    settings.acceptPort = brandA ? "43721" : "43719";
    settings.server = "store7.norvane.example";
    settings.serverPort = brandA ? "10900" : "443";
    settings.proxy = proxy;
    settings.caFile = "/data/ca.pem";
    return settings;
}

// The text must end in a line feed, so splitting "a\nb\n" gives "a", "b" and an empty piece, which
// is dropped. A refused text fails the expectation but still yields an empty list, so callers must
// check sizes before indexing.
QStringList linesOf(const StunnelConfiguration::Settings& settings) {
    const std::optional<QString> text = StunnelConfiguration::text(settings);
    EXPECT_TRUE(text.has_value());
    EXPECT_TRUE(text.value_or("").endsWith('\n'));
    QStringList lines = text.value_or("").split('\n');
    lines.removeLast();
    return lines;
}

// The password is stored encrypted, yet the tests expect "pa ss" in the configuration, so the
// generator has to decrypt it and keep its blank.
QVariantMap proxy(bool withPassword) {
    QVariantMap settings{{"ProxyEnable", 1},
                         {"ProxyAddress", "proxy.lan"},
                         {"ProxyPort", "3128"},
                         {"ProxyAuthEnable", 1},
                         {"ProxyUserName", "pat"}};
    if (withPassword)
        settings["ProxyPassword"] = tessaryExtension::encryptedString("pa ss");
    return settings;
}

} // namespace

TEST(StunnelConfiguration, DirectConnectionOfBrandAListensOnLoopbackAndVerifiesTheServer) {
    const QStringList lines = linesOf(settingsFor(true));
    EXPECT_EQ(lines.mid(0, 5), (QStringList{"pid=/data/Tunnel/stunnel.pid", "foreground=yes", "client=yes",
                                            "socket = r:TCP_NODELAY=1", "[Norvane]"}));
    EXPECT_TRUE(lines.contains("CAfile = /data/ca.pem"));
    EXPECT_TRUE(lines.contains("verifyChain = yes"));
    EXPECT_TRUE(lines.contains("checkHost = store7.norvane.example"));
    // Stops the test before at(size - 2) could index outside a list that is too short.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2), "accept  = 127.0.0.1:43721");
    EXPECT_EQ(lines.last(), "connect = store7.norvane.example:10900");
}

TEST(StunnelConfiguration, AuthenticatedProxyOfBrandBConnectsThroughTheProxy) {
    const QStringList lines = linesOf(settingsFor(false, proxy(true)));
    EXPECT_TRUE(lines.contains("[Tessary]"));
    // A missing accept line gives -1, and mid(0) would then compare the whole list, hence the
    // fatal check.
    const qsizetype accept = lines.indexOf("accept  = 127.0.0.1:43719");
    ASSERT_GE(accept, 0);
    // The comparison runs to the end of the list, so nothing may follow these lines. The proxy
    // takes over the connect line and the real server moves to protocolHost.
    EXPECT_EQ(lines.mid(accept + 1),
              (QStringList{"connect = proxy.lan:3128", "protocol=connect", "protocolPassword = pa ss",
                           "protocolUsername = pat", "protocolHost = store7.norvane.example:443"}));
}

TEST(StunnelConfiguration, ProxyLinesFollowTheProxySettings) {
    // Address and credentials stay filled in, so the switch alone must bring back the direct
    // connection.
    QVariantMap off = proxy(true);
    off["ProxyEnable"] = 0;
    // Authentication is still enabled here; without a password the user name is left out too, but
    // the proxy itself is kept.
    const QStringList withoutPassword = linesOf(settingsFor(true, proxy(false)));
    EXPECT_TRUE(withoutPassword.contains("protocol=connect"));
    EXPECT_FALSE(withoutPassword.join('\n').contains("protocolUsername"));
    EXPECT_EQ(linesOf(settingsFor(true, off)).last(), "connect = store7.norvane.example:10900");
}

// A numeric server gives checkIP instead of checkHost, and an empty caFile gives CApath instead of
// CAfile.
TEST(StunnelConfiguration, AnAddressIsCheckedAsAnAddressAndTheSystemAuthoritiesServeByDefault) {
    StunnelConfiguration::Settings settings = settingsFor(true);
    settings.server = "127.0.0.1";
    settings.caFile.clear();
    const QStringList lines = linesOf(settings);
    EXPECT_TRUE(lines.contains("checkIP = 127.0.0.1"));
    EXPECT_TRUE(lines.contains("CApath = /etc/ssl/certs"));
}

TEST(StunnelConfiguration, ValuesThatWouldAddLinesAreRefused) {
    QVariantMap injected = proxy(true);
    // Written out as it is, this user name would end its own line and start a second connect line.
    injected["ProxyUserName"] = "pat\nconnect = evil:1";
    QString problem;
    EXPECT_FALSE(StunnelConfiguration::text(settingsFor(true, injected), &problem));
    EXPECT_FALSE(problem.isEmpty());
    StunnelConfiguration::Settings noServer = settingsFor(true);
    noServer.server.clear();
    // The problem argument may be left out; the refusal shows in the empty optional.
    EXPECT_FALSE(StunnelConfiguration::text(noServer));
}

namespace {

struct GoldenCase {
    const char* name;
    bool brandA;
    QVariantMap proxy;
    const char* text;
};

} // namespace

// The application's tunnel, whole: the lines of the configuration in order, the verification
// lines and the loopback-only accept port added.
TEST(StunnelConfiguration, TheApplicationsTextsAreExact) {
    // User name and password remain in the settings, so the golden text shows that the switch
    // alone drops both lines.
    QVariantMap noAuthentication = proxy(true);
    noAuthentication["ProxyAuthEnable"] = 0;
    const QList<GoldenCase> cases = {
        {"brandADirect",
         true,
         {},
         "pid=/data/Tunnel/stunnel.pid\nforeground=yes\nclient=yes\nsocket = r:TCP_NODELAY=1\n[Norvane]\n"
         "CAfile = /data/ca.pem\nverifyChain = yes\ncheckHost = store7.norvane.example\n"
         "accept  = 127.0.0.1:43720\nconnect = store7.norvane.example:10900\n"},
        {"brandBDirect",
         false,
         {},
         "pid=/data/Tunnel/stunnel.pid\nforeground=yes\nclient=yes\nsocket = r:TCP_NODELAY=1\n[Tessary]\n"
         "CAfile = /data/ca.pem\nverifyChain = yes\ncheckHost = store7.norvane.example\n"
         "accept  = 127.0.0.1:43718\nconnect = store7.norvane.example:443\n"},
        {"brandAProxy", true, noAuthentication,
         "pid=/data/Tunnel/stunnel.pid\nforeground=yes\nclient=yes\nsocket = r:TCP_NODELAY=1\n[Norvane]\n"
         "CAfile = /data/ca.pem\nverifyChain = yes\ncheckHost = store7.norvane.example\n"
         "accept  = 127.0.0.1:43720\nconnect = proxy.lan:3128\nprotocol=connect\n"
         "protocolHost = store7.norvane.example:10900\n"},
        {"brandBProxyWithAuthentication", false, proxy(true),
         "pid=/data/Tunnel/stunnel.pid\nforeground=yes\nclient=yes\nsocket = r:TCP_NODELAY=1\n[Tessary]\n"
         "CAfile = /data/ca.pem\nverifyChain = yes\ncheckHost = store7.norvane.example\n"
         "accept  = 127.0.0.1:43718\nconnect = proxy.lan:3128\nprotocol=connect\nprotocolPassword = pa ss\n"
         "protocolUsername = pat\nprotocolHost = store7.norvane.example:443\n"}};
    for (const GoldenCase& c : cases) {
        StunnelConfiguration::Settings settings = settingsFor(c.brandA, c.proxy);
        // The golden texts use their own accept ports, not those of settingsFor().
        settings.acceptPort = c.brandA ? "43720" : "43718";
        EXPECT_EQ(StunnelConfiguration::text(settings).value_or(""), c.text) << c.name;
    }
}
