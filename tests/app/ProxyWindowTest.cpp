// The login window's proxy window, opened by its "Proxy Settings" button in the application as its
// start joins it: a proxy typed there is saved for the requests of the next login, and what cannot
// be a proxy is refused in the window with the field's text, with nothing saved.

#include "ProgramShell.h"

#include "LoginWindow.h"
#include "PropertyList.h"
#include "ProxyController.h"
#include "ProxyWindow.h"
#include "Shots.h"
#include "TSLocalizedString.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Googletest builds a new fixture for each test, so each test starts its own application under its
// own temporary root, with no proxy settings left over from the other. Nobody logs in here: the
// one-argument shell constructor stops at the login window.
class ProxyWindowOfTheLogin : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use `window` without
    // checking it for null.
    void SetUp() override {
        LoginWindow* login = shell.windows->loginWindow();
        ASSERT_TRUE(login->isVisible());
        // The button shows once a classic account's login failed; the test does not wait for one.
        auto* button = login->findChild<QPushButton*>("mProxySettingsButton");
        ASSERT_NE(button, nullptr);
        button->show();
        QTest::mouseClick(button, Qt::LeftButton);
        window = shell.connections->proxyWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
        EXPECT_EQ(window->parentWidget(), login);
    }

    // The old text is cleared first because typed keys are inserted into what the field already
    // holds: in the refusal cases "0" after "http" would otherwise read "http0". A disabled field
    // ignores key events, so the box that enables it has to be ticked before this is called.
    void type(const char* field, const QString& text) {
        auto* edit = window->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // A click toggles the box, so it is sent only when the state differs from the one asked for;
    // the last check proves that the click landed.
    void tick(const char* box, bool on) {
        auto* check = window->findChild<QCheckBox*>(box);
        ASSERT_NE(check, nullptr) << box;
        // The click goes near the left edge, onto the indicator. The default position is the
        // widget's centre, which can miss the box and its label when the layout stretches the
        // widget wider than they are.
        if (check->isChecked() != on)
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        ASSERT_EQ(check->isChecked(), on) << box;
    }
    void save() { QTest::mouseClick(window->findChild<QPushButton*>("SaveSetting"), Qt::LeftButton); }
    // Looks the alert up again on each poll, for up to five seconds, since it may not exist yet
    // when the save click returns. The result is null if no alert was found.
    QMessageBox* alert() {
        QMessageBox* box = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (box = window->findChild<QMessageBox*>("ProxyAlert")) && box->isVisible(); }, 5000);
        return box;
    }

    ProgramShell shell{"norvane"};
    ProxyWindow* window = nullptr;
    // Used below as the path of the saved settings file. It is declared after `shell`, so it is
    // evaluated once the application has been started.
    const QString settings = TSLocalizedString("ProxySetting");
};

TEST_F(ProxyWindowOfTheLogin, AProxySavedThereIsTheOneTheNextLoginsRequestsUse) {
    EXPECT_FALSE(window->findChild<QLineEdit*>("mProxyAddress")->isEnabled())
        << "off until the box is ticked";
    tick("mProxyEnable", true);
    type("mProxyAddress", "127.0.0.1");
    type("mProxyPort", "3128");
    tick("mProxyAuthEnable", true);
    type("mProxyUserName", "ann");
    type("mProxyPassword", "pr0xy pass");
    Shots::grab(*window, "app-proxy-window");
    save();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000))
        << (window->findChild<QMessageBox*>("ProxyAlert")
                ? window->findChild<QMessageBox*>("ProxyAlert")->text()
                : QString("no alert"))
               .toStdString();

    // The file is read directly here, past ProxyController, to check what is stored; the
    // controller's own reading of it is checked further down.
    const QVariantMap stored = PropertyList::readDictionary(settings);
    EXPECT_EQ(stored.value("ProxyEnable").toInt(), 1);
    EXPECT_NE(stored.value("ProxyPassword").toString(), "pr0xy pass") << "the password is kept scrambled";
    // Both read bits must be clear: 0600 passes, while 0644 would leave ReadGroup and ReadOther
    // set.
    EXPECT_EQ(QFile(settings).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const ProxyData proxy = ProxyController::requestProxyFor(QUrl("https://service.example.net/"));
    EXPECT_EQ(proxy.ipaddress(), "127.0.0.1");
    EXPECT_EQ(proxy.port(), "3128");
    EXPECT_EQ(proxy.userName(), "ann");
    // The typed password comes back whole although the file holds another text, so the scrambling
    // must be reversible.
    EXPECT_EQ(proxy.password(), "pr0xy pass");

    // The next opening shows what was saved.
    QTest::mouseClick(shell.windows->loginWindow()->findChild<QPushButton*>("mProxySettingsButton"),
                      Qt::LeftButton);
    // The pointer from SetUp is still used: the second click has to show the same window object
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    EXPECT_EQ(window->typed().address, "127.0.0.1");
    EXPECT_EQ(window->typed().password, "pr0xy pass");
}

// One window serves all the cases, since a refusal leaves it open with its box ticked. The
// settings file does not exist at the start, so its absence after each case shows that nothing was
// written.
TEST_F(ProxyWindowOfTheLogin, WhatCannotBeAProxyIsRefusedAndNothingSaved) {
    const struct {
        const char* name;
        QString address;
        QString port;
        QString refusal;
    } cases[] = {
        {"a port of letters", "127.0.0.1", "http", "Enter the proxy port."},
        {"port 0", "127.0.0.1", "0", "Enter the proxy port."},
        {"a port past 65535", "127.0.0.1", "70000", "Enter the proxy port."},
        {"a host with a blank", "proxy .example.net", "3128", "Enter the proxy address."},
        {"no host", "", "3128", "Enter the proxy address."},
    };
    tick("mProxyEnable", true);
    for (const auto& c : cases) {
        type("mProxyAddress", c.address);
        type("mProxyPort", c.port);
        save();
        QMessageBox* box = alert();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), c.refusal) << c.name;
        EXPECT_EQ(box->windowTitle(), shell.controller->applicationName()) << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name << ": the window stays open";
        EXPECT_FALSE(QFile::exists(settings)) << c.name;
        if (QString(c.name) == "a port of letters")
            Shots::grab(*box, "app-proxy-refused");
        // The alert must be gone before the next case, or alert() could find this one again and
        // compare its text with the next refusal.
        box->button(QMessageBox::Ok)->click();
        (void)QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>("ProxyAlert"); }, 5000);
    }
    QTest::mouseClick(window->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFile::exists(settings));
}

} // namespace
