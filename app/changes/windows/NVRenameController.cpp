/*
 * A small dialog that edits one name and reports it by signal. Each edit goes through
 * controlTextDidChange(), which lets RenameRequest cut the text, so typedName() returns a name
 * already held to the limit.
 */
#include "NVRenameController.h"

#include "RenameRequest.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NVRenameController::NVRenameController(const QString& currentName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Rename"));
    setWindowTitle(QStringLiteral("Rename"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter a new name:"), this));
    mRenameTextField = new QLineEdit(currentName, this);
    layout->addWidget(mRenameTextField);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setObjectName(QStringLiteral("Rename"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    rename->setDefault(true);
    layout->addWidget(buttons);
    // textEdited comes from the user's typing only, so the setText() in controlTextDidChange()
    // does not call it again.
    connect(mRenameTextField, &QLineEdit::textEdited, this, &NVRenameController::controlTextDidChange);
    // The sheet is closed before the name goes out, so a receiver can open a sheet of its own.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        accept();
        emit renameAsked(typedName());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The name given at the start is held to the same limit as typed text.
    controlTextDidChange(currentName);
}

QString NVRenameController::typedName() const {
    return mRenameTextField->text();
}

void NVRenameController::controlTextDidChange(const QString& text) {
    bool cut = false;
    const QString kept = RenameRequest::limited(text, &cut);
    if (!cut)
        return;
    // setText() also moves the cursor to the end, so it is called only when something was cut.
    mRenameTextField->setText(kept);
    QApplication::beep();
}
