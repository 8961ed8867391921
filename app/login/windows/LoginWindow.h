#pragma once

#include "LoginWindowState.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The login window: the brand's title and link buttons over the patterned ground, the user-name
// and password fields, the check boxes, and the login, cancel and proxy-settings buttons. It
// renders a LoginWindowState and reports the user's commands; the login decides everything.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(const QString& applicationName, QWidget* parent = nullptr);

    void render(const LoginWindowState& state);
    // What the window holds now, for the login button.
    LoginWindowState typed() const;
    // The login button's frame on screen, where the account list zooms from and back to.
    QRect loginButtonFrame() const;

signals:
    void loginRequested(const LoginWindowState& typed);
    void cancelRequested();
    void proxySettingsRequested();
    // One of the link buttons, by its action ("forgotPassword", "newUserSignup", "upgradeAccount",
    // "firewallGuidance"), with the user-name field.
    void linkRequested(const QString& action, const QString& user);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QPushButton* linkButton(const QString& title, const QString& action, const QString& name);

    QLineEdit* mUser;
    QLineEdit* mPassword;
    QCheckBox* mSSL;
    QCheckBox* mRemember;
    QCheckBox* mConnectOnLogin;
    QProgressBar* mProgress;
    QPushButton* mLogin;
    QPushButton* mCancel;
    QPushButton* mProxySettings;
    QList<QPushButton*> mBrandALinks;
    QList<QPushButton*> mBrandBLinks;
};
