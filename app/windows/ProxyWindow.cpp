/*
 * Edits the proxy settings as a form between the widgets and the controller. Loading goes from the
 * controller through render into the fields; saving gathers the fields with typed and closes the
 * dialog only when the controller accepts them. Both check boxes lead to EnableProxy, which
 * derives from their state which fields can be edited. Construction leaves the form blank, so
 * loadProxySettings has to be called to show the stored values.
 */
#include "ProxyWindow.h"

#include "WindowShots.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ProxyWindow::ProxyWindow(const QString& settingsPath, const QString& applicationName, QWidget* parent)
    : QDialog(parent), mController(ProxyController::initWithProxySettingFilePath(settingsPath)),
      mApplicationName(applicationName), mProxyEnable(new QCheckBox(QStringLiteral("Enable proxy"))),
      mProxyAddress(new QLineEdit), mProxyPort(new QLineEdit),
      mProxyAuthEnable(new QCheckBox(QStringLiteral("Proxy server requires password"))),
      mProxyUserName(new QLineEdit), mProxyPassword(new QLineEdit),
      getProxySettingsButton(new QPushButton(QStringLiteral("Get System Settings"))) {
    setObjectName(QStringLiteral("ProxyWindow"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    setWindowModality(Qt::WindowModal);
    mProxyEnable->setObjectName(QStringLiteral("mProxyEnable"));
    mProxyAddress->setObjectName(QStringLiteral("mProxyAddress"));
    mProxyPort->setObjectName(QStringLiteral("mProxyPort"));
    mProxyAuthEnable->setObjectName(QStringLiteral("mProxyAuthEnable"));
    mProxyUserName->setObjectName(QStringLiteral("mProxyUserName"));
    mProxyPassword->setObjectName(QStringLiteral("mProxyPassword"));
    mProxyPassword->setEchoMode(QLineEdit::Password);
    mProxyPassword->setContextMenuPolicy(Qt::NoContextMenu);
    getProxySettingsButton->setObjectName(QStringLiteral("getProxySettingsButton"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("SaveSetting"));
    // As the default button, Save also answers the Enter key.
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mProxyEnable);
    auto* address = new QFormLayout;
    address->addRow(QStringLiteral("Address"), mProxyAddress);
    address->addRow(QStringLiteral("Port"), mProxyPort);
    layout->addLayout(address);
    layout->addWidget(mProxyAuthEnable);
    auto* credentials = new QFormLayout;
    credentials->addRow(QStringLiteral("User name"), mProxyUserName);
    credentials->addRow(QStringLiteral("Password"), mProxyPassword);
    layout->addLayout(credentials);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(getProxySettingsButton);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // Both switches share one slot, since it reads their states afresh and needs no argument.
    connect(mProxyEnable, &QCheckBox::toggled, this, &ProxyWindow::EnableProxy);
    connect(mProxyAuthEnable, &QCheckBox::toggled, this, &ProxyWindow::EnableProxy);
    connect(getProxySettingsButton, &QPushButton::clicked, this, &ProxyWindow::GetProxySetting);
    connect(save, &QPushButton::clicked, this, &ProxyWindow::SaveSetting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 260);
}

void ProxyWindow::loadProxySettings() {
    // Whatever was typed but not saved is overwritten by the values read.
    render(mController.loadProxySettings());
}

void ProxyWindow::render(const ProxyController::ProxyForm& form) {
    mProxyEnable->setChecked(form.proxyEnable);
    mProxyAddress->setText(form.address);
    mProxyPort->setText(form.port);
    mProxyAuthEnable->setChecked(form.proxyAuthEnable);
    mProxyUserName->setText(form.userName);
    mProxyPassword->setText(form.password);
    // setChecked emits toggled only on a change. If both boxes are already off and the form has
    // them off, no signal comes, and without this call the address and port would stay editable.
    EnableProxy();
}

ProxyController::ProxyForm ProxyWindow::typed() const {
    // The values fill the form by position, so their order must match the order of its members.
    // Disabled fields are included with the text they hold.
    return {mProxyEnable->isChecked(),     mProxyAddress->text(),  mProxyPort->text(),
            mProxyAuthEnable->isChecked(), mProxyUserName->text(), mProxyPassword->text()};
}

// The address, the port, the fetch button and the authentication switch follow the proxy's
// switch; the credentials need both switches on.
void ProxyWindow::EnableProxy() {
    const bool enabled = mProxyEnable->isChecked();
    // With the proxy off and authentication ticked, the credentials are still disabled; the tick
    // itself is kept and counts again once the proxy is switched on.
    const bool credentials = enabled && mProxyAuthEnable->isChecked();
    for (QWidget* field :
         {static_cast<QWidget*>(mProxyAddress), static_cast<QWidget*>(mProxyPort),
          static_cast<QWidget*>(mProxyAuthEnable), static_cast<QWidget*>(getProxySettingsButton)})
        field->setEnabled(enabled);
    mProxyUserName->setEnabled(credentials);
    mProxyPassword->setEnabled(credentials);
}

void ProxyWindow::SaveSetting() {
    QString refusal;
    if (mController.SaveSetting(typed(), &refusal)) {
        accept();
        return;
    }
    // The controller's own reason is preferred; the general sentence covers a failure that left
    // the reason empty.
    alert(refusal.isEmpty() ? QStringLiteral("The proxy settings could not be saved.") : refusal);
}

void ProxyWindow::GetProxySetting() {
    const std::optional<ProxyController::SystemProxy> system = ProxyController::GetProxySetting();
    // Without a system proxy the address and port are cleared and the switch goes off, which also
    // disables the fetch button. The credentials keep their text, and nothing is stored until
    // Save.
    mProxyAddress->setText(system ? system->address : QString());
    mProxyPort->setText(system ? system->port : QString());
    mProxyEnable->setChecked(system.has_value());
    EnableProxy();
    // The alert comes last, so the form under it already shows the cleared state.
    if (!system)
        alert(ProxyController::proxySettingsDisabledMessage());
}

// Window-modal, so that no loop of its own waits for the answer; the window stays open under it.
void ProxyWindow::alert(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, mApplicationName, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ProxyAlert"));
    // open() returns immediately, so the box frees itself once it is dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    WindowShots::saveShowing(box, QStringLiteral("proxy-alert"));
}

void ProxyWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("proxy-window"));
}
