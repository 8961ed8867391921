/*
 * Builds the paths of an Orka delete's two files inside one folder, and tests for them or removes
 * them there.
 */
#include "DeleteRunFiles.h"

#include <QFile>
#include <QFileInfo>

const QString DeleteRunFiles::kListName = QStringLiteral("DeleteFiles.txt");
const QString DeleteRunFiles::kOutputName = QStringLiteral("DeleteOutput.txt");

// Without this test an empty folder would give "/DeleteFiles.txt", a path at the root of the file
// system.
QString DeleteRunFiles::listPath() const {
    return mFolder.isEmpty() ? QString() : mFolder + "/" + kListName;
}

QString DeleteRunFiles::outputPath() const {
    return mFolder.isEmpty() ? QString() : mFolder + "/" + kOutputName;
}

bool DeleteRunFiles::anyLeft() const {
    return !mFolder.isEmpty() && (QFileInfo::exists(listPath()) || QFileInfo::exists(outputPath()));
}

void DeleteRunFiles::remove() const {
    if (mFolder.isEmpty())
        return;
    QFile::remove(listPath());
    QFile::remove(outputPath());
}
