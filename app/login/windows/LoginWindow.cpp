/*
 * Builds the login window once and then mirrors a LoginWindowState into it, as often as the login
 * renders. Commands go the other way as signals: the login button sends a snapshot of the fields,
 * the links send their action with the user name, and cancel, Escape and the proxy button send a
 * bare request. The window neither checks input nor closes itself. Both brands' links exist from
 * the start, and render shows one set.
 */
#include "LoginWindow.h"

#include "KitImages.h"
#include "TSHyperLinkButton.h"
#include "WindowShots.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The widgets are made without a parent; the layouts below hand them to the ground widget, which
// deletes them with the window.
LoginWindow::LoginWindow(const QString& applicationName, QWidget* parent)
    : QDialog(parent), mUser(new QLineEdit), mPassword(new QLineEdit), mSSL(new QCheckBox("Use SSL")),
      mRemember(new QCheckBox("Remember password")), mConnectOnLogin(new QCheckBox("Connect on login")),
      mProgress(new QProgressBar), mLogin(new QPushButton("Login")), mCancel(new QPushButton("Cancel")),
      mProxySettings(new QPushButton("Proxy Settings")) {
    setObjectName(QStringLiteral("TSLoginWindow"));
    setWindowTitle(applicationName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The window's ground is the pattern of the image "login_window", tiled.
    auto* ground = new QWidget(this);
    ground->setObjectName(QStringLiteral("LoginPattern"));
    // Without auto-fill a plain child widget does not paint its own window brush, and the pattern
    // would not appear.
    ground->setAutoFillBackground(true);
    QPalette pattern = ground->palette();
    pattern.setBrush(QPalette::Window, QBrush(KitImages::imageNamed(QStringLiteral("login_window"))));
    ground->setPalette(pattern);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    auto* heading = new QLabel(QString("Login to %1").arg(applicationName), ground);
    heading->setObjectName(QStringLiteral("LoginHeading"));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    mUser->setObjectName(QStringLiteral("mUserName"));
    mPassword->setObjectName(QStringLiteral("mPassword"));
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setContextMenuPolicy(Qt::NoContextMenu);
    form->addRow(QStringLiteral("Username"), mUser);
    form->addRow(QStringLiteral("Password"), mPassword);
    layout->addLayout(form);
    for (QCheckBox* box : {mSSL, mRemember, mConnectOnLogin})
        layout->addWidget(box);
    // An empty range makes the bar a busy indicator, as the length of the check is not known.
    mProgress->setRange(0, 0);
    mProgress->setTextVisible(false);
    mProgress->hide();
    layout->addWidget(mProgress);
    auto* links = new QHBoxLayout;
    // Both sets share one row and the same action names; their object names differ so that each
    // button can be found. The second set has no upgrade link.
    mBrandALinks = {linkButton("Forgot Password", "forgotPassword", "mForgotPasswordButton"),
                    linkButton("New User Signup", "newUserSignup", "mNewUserSignupButton"),
                    linkButton("Upgrade Account", "upgradeAccount", "mUpgradeAccountButton"),
                    linkButton("Firewall Guidance", "firewallGuidance", "mFirewallGuidanceButton")};
    mBrandBLinks = {linkButton("Forgot Password", "forgotPassword", "mForgotPasswordButtonForTessary"),
                    linkButton("New User Signup", "newUserSignup", "mNewUserSignupButtonForTessary"),
                    linkButton("Firewall Guidance", "firewallGuidance", "mFirewallGuidanceButtonForTessary")};
    for (QPushButton* link : mBrandALinks + mBrandBLinks)
        links->addWidget(link);
    layout->addLayout(links);
    auto* buttons = new QHBoxLayout;
    mProxySettings->setObjectName(QStringLiteral("mProxySettingsButton"));
    mProxySettings->hide();
    buttons->addWidget(mProxySettings);
    buttons->addStretch();
    buttons->addWidget(mCancel);
    buttons->addWidget(mLogin);
    mLogin->setObjectName(QStringLiteral("mLoginButton"));
    mCancel->setObjectName(QStringLiteral("mCancelButton"));
    mLogin->setDefault(true);
    // Return logs in, also after a click on another button gave it the focus: the proxy window's
    // way back to the login is Return, as on a desktop where such buttons take no focus.
    for (QPushButton* button : mBrandALinks + mBrandBLinks + QList<QPushButton*>{mProxySettings})
        button->setAutoDefault(false);
    layout->addLayout(buttons);
    // The state is collected at the click, so it holds the latest typing and not the last render.
    connect(mLogin, &QPushButton::clicked, this, [this] { emit loginRequested(typed()); });
    connect(mCancel, &QPushButton::clicked, this, &LoginWindow::cancelRequested);
    connect(mProxySettings, &QPushButton::clicked, this, &LoginWindow::proxySettingsRequested);
    resize(520, 300);
}

// The button gets its parent when the caller adds it to a layout. The action is captured by value
// because the reference ends with this call, while the user name is read at each click.
QPushButton* LoginWindow::linkButton(const QString& title, const QString& action, const QString& name) {
    auto* button = new TSHyperLinkButton(title);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this,
            [this, action] { emit linkRequested(action, mUser->text()); });
    return button;
}

void LoginWindow::render(const LoginWindowState& state) {
    // An empty title keeps the current one, at first the application name from the constructor.
    if (!state.title.isEmpty())
        setWindowTitle(state.title);
    for (QPushButton* link : mBrandALinks)
        link->setVisible(state.brandA);
    for (QPushButton* link : mBrandBLinks)
        link->setVisible(!state.brandA);
    // setText moves the cursor to the end and drops the selection and undo history, so an equal
    // text is left alone. A differing text is replaced: a state rendered while the user types must
    // carry what he typed, or it is lost.
    if (mUser->text() != state.user)
        mUser->setText(state.user);
    if (mPassword->text() != state.password)
        mPassword->setText(state.password);
    mSSL->setChecked(state.ssl);
    mRemember->setChecked(state.rememberPassword);
    mConnectOnLogin->setChecked(state.connectOnLogin);
    // The window shows that it checks as soon as it does, and stays drawn while the answer is out.
    const bool checkingStarts = state.checking && !mProgress->isVisibleTo(this);
    // Whether the check has just started had to be read before this line, which changes the
    // answer.
    mProgress->setVisible(state.checking);
    if (checkingStarts && isVisible())
        WindowShots::saveShowing(this, QStringLiteral("login-window checking"));
    // With the default button disabled, Return starts no second login during a check; the cancel
    // button stays enabled.
    mLogin->setEnabled(!state.checking);
    // isVisibleTo tells whether the button would show if the window were open, so the comparison
    // also holds while the window is hidden. It must come before setVisible.
    const bool proxyButtonAppears = state.proxySettingsVisible && !mProxySettings->isVisibleTo(this);
    mProxySettings->setVisible(state.proxySettingsVisible);
    if (proxyButtonAppears && isVisible())
        WindowShots::saveShowing(this, QStringLiteral("login-window"));
}

// In screen coordinates, as AccountListWindow::showAccounts expects its rectangle, and valid for
// the window's present position only.
QRect LoginWindow::loginButtonFrame() const {
    return QRect(mLogin->mapToGlobal(QPoint(0, 0)), mLogin->size());
}

// Fills just the two texts and the three check boxes. Title, brand, checking and proxy button keep
// the defaults of LoginWindowState, whatever the window shows, so the result is not a full state
// to render.
LoginWindowState LoginWindow::typed() const {
    LoginWindowState state;
    state.user = mUser->text();
    state.password = mPassword->text();
    state.ssl = mSSL->isChecked();
    state.rememberPassword = mRemember->isChecked();
    state.connectOnLogin = mConnectOnLogin->isChecked();
    return state;
}

// Escape closes a dialog; here it is the cancel button, which ends the application.
void LoginWindow::reject() {
    // QDialog::reject is not called, so the window stays until the receiver acts. The close button
    // comes here too, through QDialog's close event, which ignores the close while the window is
    // still visible.
    emit cancelRequested();
}

void LoginWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("login-window"));
}
