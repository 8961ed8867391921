/*
 * Asks for a folder name in a small dialog and hands the typed text on through a signal. OK does
 * not close the dialog, so the signal's receiver has to close it or call refuse(), after which the
 * text can be corrected.
 */
#include "FolderNameWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

FolderNameWindow::FolderNameWindow(QWidget* parent) : QDialog(parent), mName(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FolderNameWindow"));
    setWindowTitle(QStringLiteral("Folder name"));
    mName->setObjectName(QStringLiteral("mFolderName"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter the name of this computer's folder:"), this));
    layout->addWidget(mName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The text goes out as typed, untrimmed and possibly empty.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { emit nameEntered(mName->text()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FolderNameWindow::refuse(const QString& title, const QString& text) {
    // open() returns at once, so the box lives on the heap and is deleted when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("FolderNameRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
