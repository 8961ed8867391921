/*
 * Stateless helpers that build file paths, error texts and the two bounds of a folder's key range,
 * folderPrefix giving the lower and prefixRangeEnd the upper.
 */
#include "NVDatabaseWrapperSupport.h"

#include <sqlite3.h>

namespace NVDatabaseWrapperSupport {

void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

// Taken from the result code alone, so it works with no connection open.
QString cantOpenMessage() {
    return QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN));
}

QString fileInFolder(const QString& folder, const QString& fileName) {
    // A separator here would turn a relative name into one at the root.
    if (folder.isEmpty())
        return fileName;
    return folder.endsWith(QLatin1Char('/')) ? folder + fileName : folder + QLatin1Char('/') + fileName;
}

QString masterFilePath(const QString& folder, const QString& mainDBName) {
    return fileInFolder(folder, mainDBName + QLatin1String(kMasterExtension));
}

QString folderPrefix(const QString& folder) {
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

QString prefixRangeEnd(const QString& prefix) {
    QString end = prefix;
    // Needs a non-empty prefix. "Docs\" gives "Docs]": "Docs\a" lies between them, "Docs2\a" sorts
    // before both.
    end[end.size() - 1] = QLatin1Char(']');
    return end;
}

} // namespace NVDatabaseWrapperSupport
