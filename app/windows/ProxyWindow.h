#pragma once

#include "ProxyController.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The proxy window of the login window: the proxy's switch, address and port, the switch of its
// authentication with user name and password, the button that takes the system's proxy, and
// Save and Cancel. It shows what the proxy controller reads from the settings file and hands it
// the fields to save; the controller refuses what cannot be a proxy, and the window then stays
// open with the refusal over it.
class ProxyWindow : public QDialog {
    Q_OBJECT
public:
    ProxyWindow(const QString& settingsPath, const QString& applicationName, QWidget* parent = nullptr);

    // Reads the settings file again and shows it.
    void loadProxySettings();
    ProxyController::ProxyForm typed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const ProxyController::ProxyForm& form);
    void EnableProxy();
    void SaveSetting();
    void GetProxySetting();
    void alert(const QString& text);

    ProxyController mController;
    const QString mApplicationName;
    QCheckBox* mProxyEnable;
    QLineEdit* mProxyAddress;
    QLineEdit* mProxyPort;
    QCheckBox* mProxyAuthEnable;
    QLineEdit* mProxyUserName;
    QLineEdit* mProxyPassword;
    QPushButton* getProxySettingsButton;
};
