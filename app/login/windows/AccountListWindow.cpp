/*
 * Lets the user pick one of several accounts without a nested event loop: showAccounts fills the
 * box and opens the window, and the OK button closes it and reports the pick by signal. The
 * rectangle given at opening is kept, because it also decides how the window closes.
 */
#include "AccountListWindow.h"

#include "TSBackgroundView.h"
#include "WindowShots.h"
#include "ZoomWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AccountListWindow::AccountListWindow(QWidget* parent) : QDialog(parent), mUserListButton(new QComboBox) {
    setObjectName(QStringLiteral("mUsernameListWindow"));
    setWindowTitle(QStringLiteral("Select Account"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new TSBackgroundView(this);
    outer->addWidget(ground);
    auto* layout = new QVBoxLayout(ground);
    layout->addWidget(
        new QLabel(QStringLiteral("This email address has several accounts. Select one:"), ground));
    mUserListButton->setObjectName(QStringLiteral("mUserListButton"));
    // The box was made without a parent; adding it to the layout gives it one, which then deletes
    // it.
    layout->addWidget(mUserListButton);
    auto* ok = new QPushButton(QStringLiteral("OK"), ground);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &AccountListWindow::choose);
    resize(380, 140);
}

void AccountListWindow::showAccounts(const QStringList& accounts, const QRect& from) {
    // The window can be used again, so the accounts of an earlier address have to go first.
    mUserListButton->clear();
    mUserListButton->addItems(accounts);
    // Set before the window is shown, since Qt does not apply a new modality to a visible window.
    setWindowModality(Qt::ApplicationModal);
    mZoomFrom = from;
    if (from.isEmpty()) {
        show();
        raise();
        return;
    }
    ZoomWindow::zoomOnFromRect(this, from);
}

void AccountListWindow::choose() {
    if (mZoomFrom.isEmpty())
        hide();
    else
        ZoomWindow::zoomOffToRect(this, mZoomFrom);
    // Sent after the closing has begun; with an empty list the text is empty too.
    emit accountChosen(mUserListButton->currentText());
}

void AccountListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("account-list-window"));
}
