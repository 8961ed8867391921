/*
 * Renders the login window, its alert, the account list and the quota views, and checks them
 * through screenshots, child widgets found by object name, and signals. Most tests follow one
 * path: fill a state structure, pass it to render, then look at the widgets or at sampled pixels.
 * The alert test goes further back and lets the login flow produce the outcome that the alert
 * displays. Widgets are shown before their visibility is checked, because Qt reports a child as
 * visible only when its parents are.
 */
#include "AccountListWindow.h"
#include "AppTestApp.h"
#include "AppWindows.h"
#include "BackupSetSizeView.h"
#include "LoginFlow.h"
#include "LoginWindow.h"
#include "QuotaView.h"
#include "Shots.h"
#include "TSBackgroundView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The login window's ground: the blue-grey of the windows, with a lighter pinstripe along each
// eight-pixel tile's rising diagonal.
QColor patternAt(int x, int y) {
    // The stripe lies where the two remainders add up to 7. At (9, 14) they are 1 and 6, so the
    // pixel is on the stripe; at (1, 7) they add up to 8 and the pixel is ground.
    return (x % 8 + y % 8) == 7 ? QColor(240, 243, 248) : TSBackgroundView::color();
}

// The shown and hidden lists name push buttons by object name. Each brand is tested with the other
// brand's list as its hidden one, so a button that appears for both brands fails the test.
struct BrandCase {
    const char* shot;
    bool brandA;
    const char* title;
    QStringList shown;
    QStringList hidden;
};

// The upgrade button has no counterpart in the second list: this brand has four link buttons, the
// other three.
const QStringList kBrandA = {"mForgotPasswordButton", "mNewUserSignupButton", "mUpgradeAccountButton",
                             "mFirewallGuidanceButton"};
const QStringList kBrandB = {"mForgotPasswordButtonForTessary", "mNewUserSignupButtonForTessary",
                             "mFirewallGuidanceButtonForTessary"};

TEST(LoginWindowShots, EachBrandShowsItsTitleAndLinkButtons) {
    appTestApp();
    for (const BrandCase& c :
         {BrandCase{"login-brand-a", true, "Norvane for Linux v2.4", kBrandA, kBrandB},
          BrandCase{"login-brand-b", false, "Tessary for Linux v2.4", kBrandB, kBrandA}}) {
        LoginWindow window(c.brandA ? "Norvane for Linux" : "Tessary for Linux");
        LoginWindowState state;
        state.title = c.title;
        state.brandA = c.brandA;
        state.user = "alice";
        state.password = "secret";
        window.render(state);
        window.show();
        const QImage shot = Shots::grab(window, c.shot);
        EXPECT_EQ(window.windowTitle(), c.title);
        for (const QString& name : c.shown)
            EXPECT_TRUE(window.findChild<QPushButton*>(name)->isVisible()) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(window.findChild<QPushButton*>(name)->isVisible()) << name.toStdString();
        // The sample near the lower left corner is computed from the height of the shot, so the
        // expected colour stays right whatever height the layout gives the window.
        EXPECT_TRUE(Shots::near(shot.pixelColor(2, shot.height() - 3), patternAt(2, shot.height() - 3)))
            << c.shot;
        EXPECT_EQ(window.findChild<QLineEdit*>("mPassword")->echoMode(), QLineEdit::Password);
    }
}

// The pattern image tiles the window from its corner: the stripe and the ground alternate as the
// image draws them.
TEST(LoginWindowShots, TheGroundIsThePatternImageTiled) {
    appTestApp();
    LoginWindow window("Norvane for Linux");
    LoginWindowState state;
    state.title = "Norvane for Linux v2.4";
    window.render(state);
    window.show();
    const QImage shot = Shots::grab(window, "login-pattern");
    // The points cover both colours within the first tile and beyond it. (0, 7), (1, 6) and (4, 3)
    // add up to 7 and are stripe, (0, 0), (3, 3) and (1, 7) are ground, and (8, 7) and (9, 14)
    // show the stripe repeating in neighbouring tiles.
    for (const QPoint& at : {QPoint(0, 0), QPoint(0, 7), QPoint(1, 6), QPoint(1, 7), QPoint(8, 7),
                             QPoint(9, 14), QPoint(3, 3), QPoint(4, 3)})
        EXPECT_TRUE(Shots::near(shot.pixelColor(at), patternAt(at.x(), at.y()))) << at.x() << "," << at.y();
}

// Stands in for the account service and answers each request for details with a failure described
// as "windows_user", whatever name and password are given. The other two requests return default
// replies.
class WindowsAccountService : public AccountRequests {
public:
    Reply accountDetails(const QString&, const QString&) override {
        return {"<?xml version=\"1.0\"?><user message=\"FAILURE\" desc=\"windows_user\"/>", false};
    }
    Reply emailAccounts(const QString&) override { return {}; }
    Reply userStatus(const QString&, const QString&) override { return {}; }
};

// An account of the older Windows kind gets the alert that offers to sign up; its first button
// asks for the sign-up page.
TEST(LoginWindowShots, TheSignUpAlertOffersTheSignUpPage) {
    appTestApp();
    WindowsAccountService service;
    AccountSession session;
    LoginFlow flow(service, session, true, "Norvane for Linux");
    flow.prepareWindow();
    // The outcome comes from the real flow rather than being built by hand, so the test also
    // covers the step from the service's reply to the kind of alert.
    const LoginOutcome outcome = flow.validateUser("winuser", "pw", LoginDetails::Details());
    AppWindows windows("Norvane for Linux");
    windows.showLoginWindow();
    QSignalSpy links(&windows, &AppWindows::loginLinkRequested);
    windows.showLoginAlert(outcome);
    // The alert is looked up among the login window's children, which is why that window is shown
    // first.
    auto* alert = windows.loginWindow()->findChild<QMessageBox*>("LoginAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Login failed!");
    EXPECT_TRUE(alert->text().startsWith("This account has been created prior to 11-23-2011."));
    const QList<QAbstractButton*> buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QStringList titles;
    for (QAbstractButton* button : buttons)
        titles << button->text();
    // Only the titles are compared, not their order, because a message box arranges its buttons by
    // the style of the platform.
    EXPECT_TRUE(titles.contains("Sign up") && titles.contains("Cancel"));
    const QImage shot = Shots::grab(*alert, "sign-up-alert");
    // The middle of the top edge holds no text or button, so it must have the plain window colour.
    // This gives the button check below something to differ from.
    EXPECT_TRUE(Shots::near(shot.pixelColor(shot.width() / 2, 2), alert->palette().color(QPalette::Window)));
    QAbstractButton* signUp = *std::find_if(buttons.cbegin(), buttons.cend(),
                                            [](QAbstractButton* b) { return b->text() == "Sign up"; });
    // The button's position is relative to its own parent; mapTo turns it into coordinates of the
    // alert, which are those of the shot.
    const QRect frame(signUp->mapTo(alert, QPoint(0, 0)), signUp->size());
    // With a tolerance of 0 the slightest difference from the window colour counts as drawn.
    EXPECT_FALSE(Shots::near(shot.pixelColor(frame.center()), alert->palette().color(QPalette::Window), 0))
        << "the button is drawn in the shot";
    signUp->click();
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), "newUserSignup");
}

TEST(LoginWindowShots, TheLoginButtonReportsTheFieldsAndTheChecksShowProgress) {
    appTestApp();
    LoginWindow window("Norvane for Linux");
    QSignalSpy login(&window, &LoginWindow::loginRequested);
    window.findChild<QLineEdit*>("mUserName")->setText("bob");
    window.findChild<QLineEdit*>("mPassword")->setText("pw");
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    // This button is found by its label, so renaming the label breaks the test at the assertion
    // below rather than at a null pointer.
    const auto loginButton =
        std::find_if(buttons.cbegin(), buttons.cend(), [](QPushButton* b) { return b->text() == "Login"; });
    ASSERT_NE(loginButton, buttons.cend());
    (*loginButton)->click();
    ASSERT_EQ(login.count(), 1);
    EXPECT_EQ(login.at(0).at(0).value<LoginWindowState>().user, "bob");
    // typed returns the state with what the fields now contain. Starting from it, the render
    // changes the checking flag and leaves the user's input alone.
    LoginWindowState checking = window.typed();
    checking.checking = true;
    window.render(checking);
    EXPECT_FALSE((*loginButton)->isEnabled()) << "no second login while one is checked";
}

// Return logs in, also once a click on the proxy settings button gave that button the focus.
TEST(LoginWindowShots, ReturnLogsInAfterTheProxySettingsWereOpened) {
    appTestApp();
    LoginWindow window("Norvane for Linux");
    LoginWindowState state;
    state.user = "bob";
    state.password = "pw";
    state.proxySettingsVisible = true;
    window.render(state);
    window.show();
    window.activateWindow();
    // Without an active window QApplication::focusWidget returns null, and the focus check further
    // down would say nothing about the button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy login(&window, &LoginWindow::loginRequested);
    QSignalSpy proxy(&window, &LoginWindow::proxySettingsRequested);
    auto* button = window.findChild<QPushButton*>("mProxySettingsButton");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(proxy.count(), 1);
    ASSERT_EQ(QApplication::focusWidget(), button) << "the click gave the button the focus";
    // The key goes to the proxy button itself, as it holds the focus. The proxy count staying at 1
    // shows that Return did not press it again, and the login count shows where the key went
    // instead.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(proxy.count(), 1);
    ASSERT_EQ(login.count(), 1);
    EXPECT_EQ(login.at(0).at(0).value<LoginWindowState>().user, "bob");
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
    // The second entry is chosen because the first may already be current, and a list that ignored
    // the selection would then go unnoticed. After the choice the window hides itself.
    accounts->setCurrentIndex(1);
    list.findChild<QPushButton*>()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "alice_work");
    EXPECT_FALSE(list.isVisible());
}

} // namespace

namespace {

// The comparison with white must equal the flag, so it checks both directions: white at 95 with
// the flag set, and any other colour at 50 without it.
TEST(QuotaViewShots, TheLabelTurnsWhiteAtTheCriticalLevel) {
    appTestApp();
    for (const bool critical : {false, true}) {
        QuotaView view;
        MainWindowState state;
        state.quotaPercent = critical ? 95 : 50;
        state.quotaLabel = critical ? "95" : "50";
        state.quotaCritical = critical;
        state.quotaTotal = "100 MB";
        state.quotaUsed = "95 MB";
        view.render(state);
        const QLabel* label = view.findChild<QLabel*>("QuotaLabel");
        EXPECT_EQ(label->text(), state.quotaLabel);
        EXPECT_EQ(label->palette().color(QPalette::WindowText) == QColor(Qt::white), critical);
        EXPECT_EQ(view.findChild<QProgressBar*>("QuotaLevel")->value(), state.quotaPercent);
        EXPECT_EQ(view.findChild<QLabel*>("QuotaTotal")->text(), "100 MB");
    }
}

// A classic account's recalculation writes its longest text on the level: the level widens for it,
// as it does for the backup set's size, and neither text is cut.
TEST(QuotaViewShots, TheLevelIsAsWideAsTheTextOnIt) {
    appTestApp();
    QuotaView quota;
    BackupSetSizeView size;
    MainWindowState state;
    state.quotaLabel = QString::fromUtf8("Recalculating in progress\u2026");
    state.backupSetSizeText = "1023.99 GB of a set that fills a long line";
    // Both views take their text from the same state but from different fields, quotaLabel and
    // backupSetSizeText. Each pass shows one of them and measures its labels.
    for (QWidget* view : std::initializer_list<QWidget*>{&quota, &size}) {
        view->show();
        quota.render(state);
        size.render(state);
        // The size is adjusted after the render, since the size hint depends on the text just set.
        view->adjustSize();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // The first check compares the text's width with the room inside the label. The second
            // makes sure that the label itself does not stick out of the view, which would cut the
            // text just as well.
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_TRUE(view->rect().contains(QRect(label->mapTo(view, QPoint(0, 0)), label->size())))
                << label->text().toStdString();
        }
    }
}

TEST(QuotaViewShots, TheSpinnerShowsWhileTheFiguresAreAskedFor) {
    appTestApp();
    QuotaView view;
    view.show();
    MainWindowState state;
    // One view goes through both values, on and then off, so the second pass proves that a spinner
    // already on display is taken away again.
    for (const bool spinning : {true, false}) {
        state.quotaSpinning = spinning;
        view.render(state);
        EXPECT_EQ(view.findChild<QProgressBar*>("QuotaSpinner")->isVisible(), spinning);
    }
}

} // namespace
