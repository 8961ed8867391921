/*
 * Builds the proxy dialog and moves its values between the widgets and the ProxyController.
 * showSettings() loads a form and render() spreads it over the fields; typed() gathers them again
 * for SaveSetting(), which closes the dialog only when the controller accepts. The two check boxes
 * are the sole source of what is enabled: EnableProxy() and EnableProxyAuth() work it out afresh
 * from them after a toggle or a fill.
 */
#include "ProxyWindow.h"

#include "TSBackgroundView.h"
#include "WindowShots.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Made without a parent: the layout it is added to hands it to the window's widget tree, which
// then deletes it. A field left out of the layouts would have no owner.
QLineEdit* field(const QString& name) {
    auto* made = new QLineEdit;
    made->setObjectName(name);
    return made;
}

QPushButton* button(const QString& title, const QString& name) {
    auto* made = new QPushButton(title);
    made->setObjectName(name);
    return made;
}

} // namespace

ProxyWindow::ProxyWindow(ProxyController& controller, const QString& applicationName, QWidget* parent)
    : QDialog(parent), mController(controller), mApplicationName(applicationName),
      mProxyEnable(new QCheckBox(QStringLiteral("Use a proxy server"))),
      mProxyAddress(field(QStringLiteral("mProxyAddress"))), mProxyPort(field(QStringLiteral("mProxyPort"))),
      mProxyAuthEnable(new QCheckBox(QStringLiteral("Proxy server requires password"))),
      mProxyUserName(field(QStringLiteral("mProxyUserName"))),
      mProxyPassword(field(QStringLiteral("mProxyPassword"))),
      getProxySettingsButton(
          button(QStringLiteral("Get System Settings"), QStringLiteral("GetProxySetting"))) {
    setObjectName(QStringLiteral("Proxy"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    mProxyEnable->setObjectName(QStringLiteral("mProxyEnable"));
    mProxyAuthEnable->setObjectName(QStringLiteral("mProxyAuthEnable"));
    // The password never leaves its field through a menu.
    mProxyPassword->setEchoMode(QLineEdit::Password);
    mProxyPassword->setContextMenuPolicy(Qt::NoContextMenu);
    auto* outer = new QVBoxLayout(this);
    // Without margins here the background reaches the window's edges; the inner layout keeps its
    // own around the controls.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new TSBackgroundView(this);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    layout->addWidget(mProxyEnable);
    auto* server = new QFormLayout;
    server->addRow(QStringLiteral("Proxy address"), mProxyAddress);
    server->addRow(QStringLiteral("Port"), mProxyPort);
    layout->addLayout(server);
    layout->addWidget(getProxySettingsButton);
    layout->addWidget(mProxyAuthEnable);
    auto* credentials = new QFormLayout;
    credentials->addRow(QStringLiteral("User name"), mProxyUserName);
    credentials->addRow(QStringLiteral("Password"), mProxyPassword);
    layout->addLayout(credentials);
    auto* buttons = new QHBoxLayout;
    QPushButton* help = button(QStringLiteral("?"), QStringLiteral("launchProxyHelp"));
    QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    QPushButton* save = button(QStringLiteral("Save"), QStringLiteral("SaveSetting"));
    // Return pressed in one of the line edits clicks Save.
    save->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // The connections set no starting state: until render() runs, the fields are enabled although
    // both boxes are unticked.
    connect(mProxyEnable, &QCheckBox::toggled, this, &ProxyWindow::EnableProxy);
    connect(mProxyAuthEnable, &QCheckBox::toggled, this, &ProxyWindow::EnableProxyAuth);
    connect(getProxySettingsButton, &QPushButton::clicked, this, &ProxyWindow::GetProxySetting);
    connect(save, &QPushButton::clicked, this, &ProxyWindow::SaveSetting);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &ProxyWindow::helpRequested);
}

void ProxyWindow::showSettings() {
    // Read afresh at each showing, so text left behind by a Cancel is overwritten.
    render(mController.loadProxySettings());
    mProxyEnable->setFocus();
    show();
    // show() does nothing for a window already visible, so raising and activating bring it to the
    // front.
    raise();
    activateWindow();
    WindowShots::saveShowing(this, QStringLiteral("proxy-window"));
}

void ProxyWindow::render(const ProxyController::ProxyForm& form) {
    mProxyEnable->setChecked(form.proxyEnable);
    mProxyAuthEnable->setChecked(form.proxyAuthEnable);
    mProxyAddress->setText(form.address);
    mProxyPort->setText(form.port);
    mProxyUserName->setText(form.userName);
    mProxyPassword->setText(form.password);
    // setChecked() emits toggled only when the tick changes. A form with both boxes off, loaded
    // into a new window, emits nothing, and without this call the fields would stay enabled.
    EnableProxy();
}

ProxyController::ProxyForm ProxyWindow::typed() const {
    // The values fill ProxyForm by position, so their order must follow its declaration; swapping
    // two texts would still compile. Disabled fields are read too, so switching the proxy off does
    // not drop the address from the form.
    return {mProxyEnable->isChecked(),     mProxyAddress->text(),  mProxyPort->text(),
            mProxyAuthEnable->isChecked(), mProxyUserName->text(), mProxyPassword->text()};
}

void ProxyWindow::EnableProxy() {
    const bool on = mProxyEnable->isChecked();
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* each :
         {static_cast<QWidget*>(mProxyAddress), static_cast<QWidget*>(mProxyPort),
          static_cast<QWidget*>(mProxyAuthEnable), static_cast<QWidget*>(getProxySettingsButton)})
        each->setEnabled(on);
    // The credentials depend on both boxes, so a change of the first must reach them as well.
    EnableProxyAuth();
}

void ProxyWindow::EnableProxyAuth() {
    // With the proxy off and the password box ticked this is false, yet the tick stays, so
    // enabling the proxy again opens the credentials at once.
    const bool on = mProxyEnable->isChecked() && mProxyAuthEnable->isChecked();
    mProxyUserName->setEnabled(on);
    mProxyPassword->setEnabled(on);
}

void ProxyWindow::SaveSetting() {
    QString alert;
    if (mController.SaveSetting(typed(), &alert)) {
        accept();
        return;
    }
    // A failure that brings no text of its own still gets a message, so the user sees why the
    // window stays open.
    showAlert(alert.isEmpty() ? QStringLiteral("The proxy settings could not be saved.") : alert);
}

void ProxyWindow::GetProxySetting() {
    // Only the fields change here; nothing is stored until Save. Without a system proxy the
    // address and port are emptied and the enable box is unticked, which also disables this
    // button. User name and password keep their text.
    const std::optional<ProxyController::SystemProxy> system = ProxyController::GetProxySetting();
    mProxyAddress->setText(system ? system->address : QString());
    mProxyPort->setText(system ? system->port : QString());
    mProxyEnable->setChecked(system.has_value());
    EnableProxy();
    if (!system)
        showAlert(ProxyController::proxySettingsDisabledMessage());
}

// Window-modal over this window, so that no loop of its own waits for the OK.
void ProxyWindow::showAlert(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, mApplicationName, text, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ProxyAlert"));
    // open() returns at once, so the box must outlive this function. It deletes itself on closing;
    // otherwise dismissed alerts would pile up as children until the window is destroyed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
    box->open();
    WindowShots::saveShowing(box, QStringLiteral("proxy-alert"));
}
