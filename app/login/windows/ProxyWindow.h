#pragma once

#include "ProxyController.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The proxy settings window of the login window: the enable box, address and port, the
// authentication box with user name and password, the button that takes the system's proxy, and
// Save and Cancel. It shows what its ProxyController reads and hands it what the user typed; the
// controller checks and writes, and a refusal is shown over the window, which stays open.
class ProxyWindow : public QDialog {
    Q_OBJECT
public:
    ProxyWindow(ProxyController& controller, const QString& applicationName, QWidget* parent = nullptr);

    // Shows the settings file's values, in front.
    void showSettings();
    ProxyController::ProxyForm typed() const;

signals:
    void helpRequested();

private:
    void render(const ProxyController::ProxyForm& form);
    void EnableProxy();
    void EnableProxyAuth();
    void SaveSetting();
    void GetProxySetting();
    void showAlert(const QString& text);

    ProxyController& mController;
    const QString mApplicationName;
    QCheckBox* mProxyEnable;
    QLineEdit* mProxyAddress;
    QLineEdit* mProxyPort;
    QCheckBox* mProxyAuthEnable;
    QLineEdit* mProxyUserName;
    QLineEdit* mProxyPassword;
    QPushButton* getProxySettingsButton;
};
