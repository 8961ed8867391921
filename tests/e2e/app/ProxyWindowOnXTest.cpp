// The built application's login window on an X display of the test's own: after a failed login
// of a classic account, its "Proxy Settings" button opens the proxy window. A port that is no
// number is refused there with the window's own text and nothing is saved; the corrected settings
// are saved, and the next login reaches the account service through that proxy (Debian's
// tinyproxy, asking for the user and password typed). The shots stay under the build folder for a
// person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

const QString kProxyUser = QStringLiteral("ann");
const QString kProxyPassword = QStringLiteral("proxy.pass-1");

class ProxyWindowOnX : public ApplicationOnXFixture {
protected:
    ProxyWindowOnX()
        : ApplicationOnXFixture({.user = "alice", .connectAtOnce = false, .computerFolderOff = true},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/proxy-window") {}

    // The classic account's service password, as the account service knows it.
    void setServicePassword(const QString& password) {
        QVariantMap values = world.classicAccount("store-pw");
        values.insert("serviceUser", "alice");
        values.insert("servicePassword", password);
        world.putAccount("alice_c", values);
    }

    // The first visible window with the title, focused, and the keys typed into it.
    static void typeInto(const QString& window, const QStringList& keys) {
        xdotool({"windowfocus", "--sync", window});
        xdotool(QStringList{"key", "--delay", "80"} + keys);
    }
    static void typeText(const QString& text) { xdotool({"type", "--delay", "20", text}); }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }
};

// The proxy window's "?" opens the help book at its proxy section, in the desktop's browser (a
// stand-in opener that writes down what it was given).
TEST_F(ProxyWindowOnX, TheHelpButtonOpensTheHelpAtItsProxySection) {
    const QString bin = world.path("bin");
    const QString opened = world.path("opened.txt");
    QDir().mkpath(bin);
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
    opener.close();
    ASSERT_TRUE(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    setServicePassword("changed-elsewhere");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    TestChild application(NORVANE_APP_PROGRAM, {});
    qputenv("PATH", path);
    ASSERT_TRUE(application.started());
    QString login;
    ASSERT_TRUE(waitFor([&] { return !(login = visibleWindow("^Norvane v")).isEmpty(); }, 60));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/login-window.txt"); }, 60));
    typeInto(login, {"Return"});
    QString failed;
    ASSERT_TRUE(waitFor([&] { return !(failed = visibleWindow("^Login failed!$")).isEmpty(); }, 60))
        << trace().toStdString();
    typeInto(failed, {"Return"});
    std::optional<QPoint> button;
    ASSERT_TRUE(waitFor(
        [&] { return (button = placeOf(shots + "/login-window.txt", "mProxySettingsButton")).has_value(); },
        30));
    clickAt(login, *button);
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("^Proxy Settings$")).isEmpty(); }, 30));
    std::optional<QPoint> help;
    ASSERT_TRUE(waitFor(
        [&] { return (help = placeOf(shots + "/proxy-window.txt", "launchProxyHelp")).has_value(); }, 30));
    clickAt(window, *help);
    QString page;
    ASSERT_TRUE(waitFor(
        [&] { return !(page = tessaryExtension::loadStringFromFile(opened).trimmed()).isEmpty(); }, 60))
        << trace().toStdString();
    EXPECT_TRUE(page.endsWith("/NorvaneHelp/index.html#proxy")) << page.toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

TEST_F(ProxyWindowOnX, AProxySavedInTheWindowCarriesTheNextLogin) {
    QDir().mkpath(world.path("proxy"));
    ProxyServer proxy(world.path("proxy"), kProxyUser, kProxyPassword);
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    setServicePassword("changed-elsewhere");
    const QString settingsFile = TSLocalizedString("ProxySetting");

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString login;
    ASSERT_TRUE(waitFor([&] { return !(login = visibleWindow("^Norvane v")).isEmpty(); }, 60));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/login-window.txt"); }, 60));
    typeInto(login, {"Return"});
    QString failed;
    ASSERT_TRUE(waitFor([&] { return !(failed = visibleWindow("^Login failed!$")).isEmpty(); }, 60))
        << trace().toStdString();
    typeInto(failed, {"Return"});
    std::optional<QPoint> button;
    ASSERT_TRUE(waitFor(
        [&] { return (button = placeOf(shots + "/login-window.txt", "mProxySettingsButton")).has_value(); },
        30))
        << "a failed classic login shows the proxy settings button";
    clickAt(login, *button);

    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("^Proxy Settings$")).isEmpty(); }, 30));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/proxy-window.txt"); }, 30));
    // From the enable box down the window's fields: address, port, the system button, the
    // authentication box, user name and password; Return saves.
    typeInto(window, {"space", "Tab"});
    typeText("127.0.0.1");
    xdotool({"key", "Tab"});
    typeText("31x8");
    xdotool({"key", "--delay", "80", "Tab", "Tab", "space", "Tab"});
    typeText(kProxyUser);
    xdotool({"key", "Tab"});
    typeText(kProxyPassword);
    xdotool({"key", "Return"});
    QStringList alert;
    ASSERT_TRUE(waitFor(
        [&] {
            return (alert = shotLines(shots + "/proxy-alert.txt"))
                .join('\n')
                .contains("text:Enter the proxy port.");
        },
        30))
        << alert.join('\n').toStdString();
    QImage(shots + "/proxy-alert.png").save(QString(NORVANE_SCREENSHOT_DIR) + "/app-proxy-refusal-on-x.png");
    EXPECT_FALSE(QFile::exists(settingsFile)) << "a refused port saves nothing";
    const QString alertWindow = awaitVisibleWindow("^Norvane for Linux$", 30);
    ASSERT_FALSE(alertWindow.isEmpty());
    typeInto(alertWindow, {"Return"});
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Norvane for Linux$").isEmpty(); }, 30));
    EXPECT_FALSE(visibleWindow("^Proxy Settings$").isEmpty()) << "the window stays open for the correction";

    QImage(shots + "/proxy-window.png").save(QString(NORVANE_SCREENSHOT_DIR) + "/app-proxy-window-on-x.png");
    // Back from the password field to the port: user name, authentication box, system button, port.
    typeInto(window, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a"});
    typeText(QString::number(proxy.port()));
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Proxy Settings$").isEmpty(); }, 30))
        << shotLines(shots + "/proxy-alert.txt").join('\n').toStdString();
    const QVariantMap saved = PropertyList::readDictionary(settingsFile);
    EXPECT_EQ(saved.value("ProxyEnable").toInt(), 1);
    EXPECT_EQ(saved.value("ProxyAddress").toString(), "127.0.0.1");
    EXPECT_EQ(saved.value("ProxyPort").toString(), QString::number(proxy.port()));
    EXPECT_EQ(saved.value("ProxyAuthEnable").toInt(), 1);
    EXPECT_EQ(saved.value("ProxyUserName").toString(), kProxyUser);
    EXPECT_NE(saved.value("ProxyPassword").toString(), kProxyPassword) << "the password is stored scrambled";
    EXPECT_EQ(tessaryExtension::decryptedString(saved.value("ProxyPassword").toString()), kProxyPassword);
    EXPECT_EQ(QFileInfo(settingsFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    setServicePassword("secret");
    typeInto(login, {"Return"});
    ASSERT_TRUE(waitFor([&] { return !visibleWindow("alice : Norvane for Linux").isEmpty(); }, 90))
        << trace().toStdString();
    const QByteArray log = [&] {
        QFile file(proxy.logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(log.contains("CONNECT 127.0.0.1:" + QByteArray::number(world.httpsPort()) + " HTTP/"))
        << "the login's account requests went through the proxy:\n"
        << log.right(2000).toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
