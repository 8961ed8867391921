/*
 * Lays out the login window: a brand background filling it edge to edge, with a heading, the two
 * input fields and a login button on top. The first time it is shown, a shot of it is requested
 * under the name "login-window".
 */
#include "LoginWindow.h"

#include "TSBackgroundView.h"
#include "WindowShots.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginWindow::LoginWindow(const QString& applicationName, QWidget* parent)
    : QWidget(parent), mUser(new QLineEdit), mPassword(new QLineEdit) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(applicationName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new TSBackgroundView(this);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    auto* heading = new QLabel(QString("Login to %1").arg(applicationName), ground);
    heading->setObjectName(QStringLiteral("LoginHeading"));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    mPassword->setEchoMode(QLineEdit::Password);
    // Takes away the field's own right-click menu with its editing commands; keyboard shortcuts
    // are not affected.
    mPassword->setContextMenuPolicy(Qt::NoContextMenu);
    form->addRow(QStringLiteral("Username"), mUser);
    form->addRow(QStringLiteral("Password"), mPassword);
    // The two fields were created without a parent. Adding the form to the background's layout
    // makes them children of the background, which then deletes them with the window.
    layout->addLayout(form);
    auto* login = new QPushButton(QStringLiteral("Login"), ground);
    login->setDefault(true);
    layout->addWidget(login, 0, Qt::AlignRight);
    resize(420, 220);
}

void LoginWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("login-window"));
}
