/*
 * Configures a file dialog to accept one folder and to free itself on closing, so it must be
 * heap-allocated.
 */
#include "RestoreFolderChooser.h"

RestoreFolderChooser::RestoreFolderChooser(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Where to Restore?")) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    setLabelText(QFileDialog::LookIn, QStringLiteral("Restore to:"));
}
