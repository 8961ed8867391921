/*
 * Fills state structs by hand, renders them in the login window and the quota view, and checks the
 * widgets found by their object names; the account list gets its names directly. What the user
 * enters comes back through signals caught by a QSignalSpy, or through typed(), which gives the
 * login window's present state. The login window's brand test and the account list test also save
 * a picture. No controller takes part, so the tests play both the sender of the state and the
 * receiver of the signals.
 */
#include "AccountListWindow.h"
#include "AppTestApp.h"
#include "LoginWindow.h"
#include "QuotaView.h"
#include "Shots.h"
#include "TSBackgroundView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct BrandCase {
    const char* shot;
    bool brandA;
    const char* title;
    QStringList shown;
    QStringList hidden;
};

// Each list serves twice: its own brand must show these buttons and the other brand must hide
// them. The second list has no upgrade button, so it is one shorter.
const QStringList kBrandA = {"mForgotPasswordButton", "mNewUserSignupButton", "mUpgradeAccountButton",
                             "mFirewallGuidanceButton"};
const QStringList kBrandB = {"mForgotPasswordButtonForTessary", "mNewUserSignupButtonForTessary",
                             "mFirewallGuidanceButtonForTessary"};

TEST(LoginWindowShots, EachBrandShowsItsTitleAndLinkButtons) {
    appTestApp();
    for (const BrandCase& c : {BrandCase{"login-brand-a", true, "Norvane for Mac v2.4", kBrandA, kBrandB},
                               BrandCase{"login-brand-b", false, "Tessary for Mac v2.4", kBrandB, kBrandA}}) {
        LoginWindow window(c.brandA ? "Norvane for Mac" : "Tessary for Mac");
        LoginWindowState state;
        state.title = c.title;
        state.brandA = c.brandA;
        state.user = "alice";
        state.password = "secret";
        window.render(state);
        // A child reports itself visible only inside a shown window. Without this call the checks
        // for hidden buttons would pass for the wrong reason.
        window.show();
        const QImage shot = Shots::grab(window, c.shot);
        EXPECT_EQ(window.windowTitle(), c.title);
        for (const QString& name : c.shown)
            EXPECT_TRUE(window.findChild<QPushButton*>(name)->isVisible()) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(window.findChild<QPushButton*>(name)->isVisible()) << name.toStdString();
        // Samples the lower left corner, two rows above the last: in a picture 400 high the last
        // row is 399 and this one is 397.
        EXPECT_TRUE(Shots::near(shot.pixelColor(2, shot.height() - 3), TSBackgroundView::color())) << c.shot;
        EXPECT_EQ(window.findChild<QLineEdit*>("mPassword")->echoMode(), QLineEdit::Password);
    }
}

TEST(LoginWindowShots, TheLoginButtonReportsTheFieldsAndTheChecksShowProgress) {
    appTestApp();
    LoginWindow window("Norvane for Mac");
    QSignalSpy login(&window, &LoginWindow::loginRequested);
    window.findChild<QLineEdit*>("mUserName")->setText("bob");
    window.findChild<QLineEdit*>("mPassword")->setText("pw");
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    const auto loginButton =
        std::find_if(buttons.cbegin(), buttons.cend(), [](QPushButton* b) { return b->text() == "Login"; });
    // Stops the test here when no button reads "Login", because the iterator is dereferenced next.
    ASSERT_NE(loginButton, buttons.cend());
    (*loginButton)->click();
    ASSERT_EQ(login.count(), 1);
    // The first index picks the emission and the second its argument, which carries the whole
    // state.
    EXPECT_EQ(login.at(0).at(0).value<LoginWindowState>().user, "bob");
    // Starting from what the fields hold keeps the user and password, so the render changes only
    // the checking flag.
    LoginWindowState checking = window.typed();
    checking.checking = true;
    window.render(checking);
    EXPECT_FALSE((*loginButton)->isEnabled()) << "no second login while one is checked";
}

TEST(LoginWindowShots, TheAccountListOffersEveryAccount) {
    appTestApp();
    AccountListWindow list;
    QSignalSpy chosen(&list, &AccountListWindow::accountChosen);
    list.showAccounts({"alice", "alice_work"});
    Shots::grab(list, "account-list");
    QComboBox* accounts = list.findChild<QComboBox*>("mUserListButton");
    ASSERT_EQ(accounts->count(), 2);
    EXPECT_EQ(accounts->itemText(1), "alice_work");
    // The second account is picked because a filled combo box starts at its first entry; a window
    // that ignored the choice would report "alice".
    accounts->setCurrentIndex(1);
    // Takes the first push button found, so another button in this window could change what is
    // clicked.
    list.findChild<QPushButton*>()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "alice_work");
    EXPECT_FALSE(list.isVisible());
}

} // namespace

namespace {

TEST(QuotaViewShots, TheLabelTurnsWhiteAtTheCriticalLevel) {
    appTestApp();
    for (const bool critical : {false, true}) {
        QuotaView view;
        MainWindowState state;
        // Percentage and flag are set together, 95 with true and 50 with false, so no threshold is
        // tested here.
        state.quotaPercent = critical ? 95 : 50;
        state.quotaLabel = critical ? "95" : "50";
        state.quotaCritical = critical;
        state.quotaTotal = "100 MB";
        state.quotaUsed = "95 MB";
        view.render(state);
        const QLabel* label = view.findChild<QLabel*>("QuotaLabel");
        EXPECT_EQ(label->text(), state.quotaLabel);
        // Compares two truths: the text must be white at 95 and must not be white at 50, so a
        // label that is white at both levels fails.
        EXPECT_EQ(label->palette().color(QPalette::WindowText) == QColor(Qt::white), critical);
        EXPECT_EQ(view.findChild<QProgressBar*>("QuotaLevel")->value(), state.quotaPercent);
        EXPECT_EQ(view.findChild<QLabel*>("QuotaTotal")->text(), "100 MB");
    }
}

} // namespace
