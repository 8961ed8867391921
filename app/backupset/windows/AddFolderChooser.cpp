#include "AddFolderChooser.h"

#include "WindowShots.h"

AddFolderChooser::AddFolderChooser(QWidget* parent) : QFileDialog(parent, QStringLiteral("Add Folder")) {
    setObjectName(QStringLiteral("AddFolderChooser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    // Our own chooser on every desktop, so that it is a sheet of the main window everywhere.
    setOption(QFileDialog::DontUseNativeDialog);
    setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
}

void AddFolderChooser::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    WindowShots::saveShowing(this, QStringLiteral("add-folder-chooser"));
}
