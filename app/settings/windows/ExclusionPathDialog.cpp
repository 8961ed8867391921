#include "ExclusionPathDialog.h"

#include <QFileInfo>

#include <algorithm>

ExclusionPathDialog::ExclusionPathDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("Exclude")) {
    setObjectName(QStringLiteral("AddExclusion"));
    setFileMode(QFileDialog::ExistingFiles);
    setOption(QFileDialog::DontUseNativeDialog);
}

// Only paths that are there are taken; a typed name that is not lets the dialog say so.
void ExclusionPathDialog::accept() {
    const QStringList chosen = selectedFiles();
    const bool allThere =
        !chosen.isEmpty() && std::all_of(chosen.cbegin(), chosen.cend(),
                                         [](const QString& path) { return QFileInfo::exists(path); });
    if (!allThere) {
        QFileDialog::accept();
        return;
    }
    emit pathsChosen(chosen);
    QDialog::done(QDialog::Accepted);
}
