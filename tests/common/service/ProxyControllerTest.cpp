#include "ProxyController.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const char* const kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                       "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};

class ProxyControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kProxyVariables)
            qunsetenv(name);
    }

    QString settingsPath() const { return root.path("ProxySetting.plist"); }

    void writeSettings(const QVariantMap& settings) {
        ASSERT_TRUE(PropertyList::write(settingsPath(), settings));
    }

    static QVariantMap settings(int enable, int authEnable, const QString& password = "s3cret:@") {
        return {{"ProxyEnable", enable},
                {"ProxyAddress", "proxy.example.net"},
                {"ProxyPort", "3128"},
                {"ProxyAuthEnable", authEnable},
                {"ProxyUserName", "ann@example.net"},
                {"ProxyPassword", tessaryExtension::encryptedString(password)}};
    }

    TempRoot root;
};

TEST_F(ProxyControllerTest, ToolArgumentFollowsTheSettingsFile) {
    QVariantMap withoutEnable = settings(1, 1);
    withoutEnable.remove("ProxyEnable");
    const struct {
        const char* name;
        QVariantMap settings;
        QString argument;
    } cases[] = {
        {"proxy off", settings(0, 1), "--proxy="},
        {"no ProxyEnable key", withoutEnable, "--proxy="},
        {"no authentication", settings(1, 0), "--proxy=:@proxy.example.net:3128"},
        {"authentication", settings(1, 1), "--proxy=ann@example.net@proxy.example.net:3128"},
    };
    for (const auto& c : cases) {
        writeSettings(c.settings);
        const ProxyController controller = ProxyController::initWithProxyDetailsFilePath(settingsPath());
        EXPECT_EQ(controller.proxyArgument(), c.argument) << c.name;
        EXPECT_FALSE(controller.proxyArgument().contains("s3cret")) << c.name;
    }
}

TEST_F(ProxyControllerTest, ReadsTheUnscrambledPasswordOnlyWithAuthentication) {
    const QString password = QString::fromUtf8("pa:ss@w\u00f6rd-\u9fa5\u8000");
    writeSettings(settings(1, 1, password));
    const ProxyData withAuth = ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyData();
    EXPECT_EQ(withAuth.userName(), "ann@example.net");
    EXPECT_EQ(withAuth.password(), password);
    EXPECT_EQ(withAuth.ipaddress(), "proxy.example.net");
    EXPECT_EQ(withAuth.port(), "3128");

    writeSettings(settings(1, 0, password));
    const ProxyData withoutAuth = ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyData();
    EXPECT_EQ(withoutAuth.userName(), "");
    EXPECT_EQ(withoutAuth.password(), "");
    EXPECT_FALSE(withoutAuth.userName().isNull());
}

TEST_F(ProxyControllerTest, PasswordTravelsInTheChildsEnvironmentNotItsArguments) {
    QCoreApplication::setApplicationName("ProxyControllerTest");
    writeSettings(settings(1, 1, "s3cret:@"));
    const ProxyController controller = ProxyController::initWithProxyDetailsFilePath(settingsPath());
    const QProcessEnvironment passwordEnvironment = controller.proxyPasswordEnvironment();
    EXPECT_EQ(ProxyController::proxyPasswordVariable(), "NORVANE_PROXY_PASSWORD");
    EXPECT_EQ(passwordEnvironment.keys(), QStringList{"NORVANE_PROXY_PASSWORD"});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(passwordEnvironment);
    QProcess child;
    child.setProcessEnvironment(environment);
    // cat shows its own command line and environment, then fails on the argument as a file name.
    child.start("/usr/bin/cat",
                {"--", "/proc/self/cmdline", "/proc/self/environ", controller.proxyArgument()});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QList<QByteArray> parts = child.readAllStandardOutput().split('\0');
    // cat's own command line comes first and holds the argument but not the password.
    EXPECT_TRUE(parts.contains(controller.proxyArgument().toUtf8()));
    EXPECT_TRUE(parts.contains("NORVANE_PROXY_PASSWORD=s3cret:@"));
    const int environmentStart = parts.indexOf("/proc/self/environ") + 1;
    for (int i = 0; i < environmentStart + 1 && i < parts.size(); ++i)
        EXPECT_FALSE(parts[i].contains("s3cret")) << parts[i].constData();
    EXPECT_FALSE(qEnvironmentVariableIsSet("NORVANE_PROXY_PASSWORD"));
}

TEST_F(ProxyControllerTest, NoPasswordVariableWithoutAuthentication) {
    writeSettings(settings(1, 0));
    EXPECT_TRUE(
        ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyPasswordEnvironment().isEmpty());
}

TEST_F(ProxyControllerTest, EnvironmentStandsInWhenThereIsNoSettingsFile) {
    qputenv("http_proxy", "http://plain.example.net:8080");
    qputenv("https_proxy", "http://bob:pa%40ss@secure.example.net:3129/");
    ProxyController controller = ProxyController::initWithProxyDetailsFilePath(settingsPath());
    EXPECT_EQ(controller.proxyArgument(), "--proxy=bob@secure.example.net:3129");
    EXPECT_EQ(controller.proxyPasswordEnvironment().value("NORVANE_PROXY_PASSWORD"), "pa@ss");

    qunsetenv("https_proxy");
    controller = ProxyController::initWithProxyDetailsFilePath(settingsPath());
    EXPECT_EQ(controller.proxyArgument(), "--proxy=:@plain.example.net:8080");

    qunsetenv("http_proxy");
    EXPECT_EQ(ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyArgument(), "--proxy=");
}

TEST_F(ProxyControllerTest, SettingsFileTurnedOffOverridesTheEnvironment) {
    qputenv("https_proxy", "http://secure.example.net:3129");
    writeSettings(settings(0, 0));
    EXPECT_EQ(ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyArgument(), "--proxy=");
    ASSERT_TRUE(PropertyList::write(TSLocalizedString("ProxySetting"), settings(0, 0)));
    EXPECT_TRUE(ProxyController::requestProxyFor(QUrl("https://service.example.net/")).ipaddress().isEmpty());
}

TEST_F(ProxyControllerTest, DamagedSettingsFileReadsAsMissing) {
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>ProxyEnable");
    file.close();
    const ProxyController controller = ProxyController::initWithProxyDetailsFilePath(settingsPath());
    EXPECT_FALSE(controller.ProxySetting().has_value());
    EXPECT_EQ(controller.proxyArgument(), "--proxy=");
}

TEST_F(ProxyControllerTest, RequestProxyComesFromTheConfiguredSettingsFile) {
    qputenv("https_proxy", "http://env.example.net:9999");
    const QString configured = TSLocalizedString("ProxySetting");
    ASSERT_TRUE(configured.startsWith(root.path()));
    ASSERT_TRUE(PropertyList::write(configured, settings(1, 1, "s3cret")));
    const ProxyData proxy = ProxyController::requestProxyFor(QUrl("https://service.example.net/"));
    EXPECT_EQ(proxy.ipaddress(), "proxy.example.net");
    EXPECT_EQ(proxy.port(), "3128");
    EXPECT_EQ(proxy.userName(), "ann@example.net");
    EXPECT_EQ(proxy.password(), "s3cret");
}

TEST_F(ProxyControllerTest, NoProxyExcludesHostsFromTheEnvironmentProxy) {
    qputenv("http_proxy", "127.0.0.1:3128");
    qputenv("https_proxy", "127.0.0.1:3129");
    qputenv("no_proxy", "localhost, .internal.example, exact.example.net:8443");
    const struct {
        const char* url;
        QString proxyPort;
    } cases[] = {
        {"http://service.example.net/", "3128"}, {"https://service.example.net/", "3129"},
        {"http://localhost:8080/", ""},          {"https://a.internal.example/", ""},
        {"https://internal.example/", ""},       {"https://notinternal.example/", "3129"},
        {"https://exact.example.net:8443/", ""}, {"https://exact.example.net/", "3129"},
    };
    for (const auto& c : cases) {
        const auto proxy = ProxyController::environmentProxyFor(QUrl(c.url));
        EXPECT_EQ(proxy ? proxy->port : QString(), c.proxyPort) << c.url;
    }
    qputenv("no_proxy", "*");
    EXPECT_FALSE(ProxyController::environmentProxyFor(QUrl("http://service.example.net/")).has_value());
}

TEST_F(ProxyControllerTest, SaveSettingChecksTheFieldsInOrder) {
    const ProxyController::ProxyForm complete{true, "proxy.example.net", "3128", true, "ann", "secret"};
    const struct {
        const char* name;
        std::function<void(ProxyController::ProxyForm&)> change;
        QString alert;
    } cases[] = {
        {"no address", [](auto& f) { f.address.clear(), f.port.clear(); }, "Enter the proxy address."},
        {"address with a blank", [](auto& f) { f.address = "proxy example.net"; },
         "Enter the proxy address."},
        {"address with a tab", [](auto& f) { f.address = "proxy\t"; }, "Enter the proxy address."},
        {"address with a user part", [](auto& f) { f.address = "ann@proxy"; }, "Enter the proxy address."},
        {"no port", [](auto& f) { f.port.clear(), f.userName.clear(); }, "Enter the proxy port."},
        {"port not a number", [](auto& f) { f.port = "31x8"; }, "Enter the proxy port."},
        {"port with a blank", [](auto& f) { f.port = " 3128"; }, "Enter the proxy port."},
        {"port 0", [](auto& f) { f.port = "0"; }, "Enter the proxy port."},
        {"port beyond 65535", [](auto& f) { f.port = "65536"; }, "Enter the proxy port."},
        {"negative port", [](auto& f) { f.port = "-1"; }, "Enter the proxy port."},
        {"signed port", [](auto& f) { f.port = "+80"; }, "Enter the proxy port."},
        {"no user", [](auto& f) { f.userName.clear(), f.password.clear(); },
         "Enter the user name for proxy authentication."},
        {"no password", [](auto& f) { f.password.clear(); }, "Enter the proxy authentication password."},
    };
    ProxyController controller = ProxyController::initWithProxySettingFilePath(settingsPath());
    for (const auto& c : cases) {
        ProxyController::ProxyForm form = complete;
        c.change(form);
        QString alert;
        EXPECT_FALSE(controller.SaveSetting(form, &alert)) << c.name;
        EXPECT_EQ(alert, c.alert) << c.name;
        EXPECT_FALSE(QFile::exists(settingsPath())) << c.name;
    }
    // Gaps do not matter while the proxy, or its authentication, is off.
    QString alert;
    EXPECT_TRUE(controller.SaveSetting({false, "", "", true, "", ""}, &alert));
    EXPECT_TRUE(controller.SaveSetting({true, "proxy.example.net", "3128", false, "", ""}, &alert));
    EXPECT_TRUE(alert.isEmpty());
    for (const char* port : {"1", "65535"})
        EXPECT_TRUE(controller.SaveSetting({true, "10.0.0.1", port, false, "", ""}, &alert)) << port;
}

TEST_F(ProxyControllerTest, SavedSettingsReadBackScrambledAndPrivate) {
    ProxyController controller = ProxyController::initWithProxySettingFilePath(settingsPath());
    const ProxyController::ProxyForm form{true, "proxy.example.net", "3128", true, "ann", "p\u00e4ss\u9999"};
    ASSERT_TRUE(controller.SaveSetting(form, nullptr));

    const QVariantMap stored = PropertyList::readDictionary(settingsPath());
    EXPECT_EQ(stored.keys(), (QStringList{"ProxyAddress", "ProxyAuthEnable", "ProxyEnable", "ProxyPassword",
                                          "ProxyPort", "ProxyUserName"}));
    EXPECT_EQ(stored.value("ProxyEnable").toInt(), 1);
    EXPECT_NE(stored.value("ProxyPassword").toString(), form.password);
    EXPECT_EQ(QFile::permissions(settingsPath()) & 0xF0FF, QFile::ReadOwner | QFile::WriteOwner);

    const ProxyController::ProxyForm loaded = controller.loadProxySettings();
    EXPECT_EQ(loaded.proxyEnable, form.proxyEnable);
    EXPECT_EQ(loaded.proxyAuthEnable, form.proxyAuthEnable);
    EXPECT_EQ(loaded.address, form.address);
    EXPECT_EQ(loaded.port, form.port);
    EXPECT_EQ(loaded.userName, form.userName);
    EXPECT_EQ(loaded.password, form.password);
    EXPECT_EQ(ProxyController::initWithProxyDetailsFilePath(settingsPath()).proxyArgument(),
              "--proxy=ann@proxy.example.net:3128");
}

TEST_F(ProxyControllerTest, LoadProxySettingsTakesOnlyCompletePairs) {
    writeSettings({{"ProxyEnable", 1}, {"ProxyAddress", "proxy.example.net"}, {"ProxyUserName", "ann"}});
    const ProxyController::ProxyForm form =
        ProxyController::initWithProxySettingFilePath(settingsPath()).loadProxySettings();
    EXPECT_TRUE(form.proxyEnable);
    EXPECT_FALSE(form.proxyAuthEnable);
    EXPECT_TRUE(form.address.isEmpty());
    EXPECT_TRUE(form.userName.isEmpty());
}

TEST_F(ProxyControllerTest, GetProxySettingPrefersTheHttpsProxy) {
    EXPECT_FALSE(ProxyController::GetProxySetting().has_value());
    EXPECT_EQ(ProxyController::proxySettingsDisabledMessage(),
              "Internet proxy settings are currently disabled.");
    qputenv("HTTP_PROXY", "http://plain.example.net:8080");
    ASSERT_TRUE(ProxyController::GetProxySetting().has_value());
    EXPECT_EQ(ProxyController::GetProxySetting()->address, "plain.example.net");
    qputenv("https_proxy", "secure.example.net:3129");
    EXPECT_EQ(ProxyController::GetProxySetting()->address, "secure.example.net");
    EXPECT_EQ(ProxyController::GetProxySetting()->port, "3129");
}

TEST_F(ProxyControllerTest, SharedControllerKeepsTheFirstPath) {
    writeSettings(settings(1, 0));
    ProxyController& first = ProxyController::sharedProxyControllerForPath(settingsPath());
    ProxyController& second = ProxyController::sharedProxyControllerForPath(root.path("other.plist"));
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(second.ProxySetting().has_value());
}

TEST_F(ProxyControllerTest, BrandDecidesTheApplicationName) {
    EXPECT_EQ(ProxyController::applicationName(), "Norvane for Linux");
    EXPECT_TRUE(ProxyController::isNorvaneApplication());
}

TEST(ProxyControllerBrandTest, SecondBrandIsNotNorvane) {
    TempRoot root("tessary");
    EXPECT_EQ(ProxyController::applicationName(), "Tessary for Linux");
    EXPECT_FALSE(ProxyController::isNorvaneApplication());
}

} // namespace
