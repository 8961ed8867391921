/*
 * Fills one user's name into configured path templates; the constructor stores an unsuitable name
 * as empty, and the per-user paths then come out empty too.
 */
#include "FileListPaths.h"

#include "DaemonRequestFile.h"
#include "NorvaneDaemonController.h"
#include "TSLocalizedString.h"

#include <QDir>

FileListPaths::FileListPaths(const QString& user) : mUser(isSafeUserName(user) ? user : QString()) {}

bool FileListPaths::isSafeUserName(const QString& user) {
    return !user.isEmpty() && user != QLatin1String(".") && user != QLatin1String("..") &&
           !user.contains(QLatin1Char('/')) && !user.contains(QChar(0));
}

QString FileListPaths::requestFilePath() {
    return DaemonRequestFile::path();
}

QString FileListPaths::filled(const char* key) const {
    if (mUser.isEmpty())
        return QString();
    // journalOwner() compares databaseFolder() as text with a cleaned folder path, so a doubled or
    // trailing slash left here would break the match.
    return QDir::cleanPath(
        NorvaneDaemonController::fillTemplate(TSLocalizedString(QString::fromLatin1(key)), {mUser}));
}

QString FileListPaths::databaseFolder() const {
    return filled("LDBFolder");
}

QString FileListPaths::masterPath() const {
    // Without this test an empty user would give "/.ib", a path at the root, because
    // databaseFolder() is empty too.
    return mUser.isEmpty() ? QString() : databaseFolder() + QLatin1Char('/') + mUser + QLatin1String(".ib");
}

QString FileListPaths::mergeFolder() const {
    return filled("LDBMergeFolderPath");
}

QString FileListPaths::mergeCopyPath() const {
    return mUser.isEmpty() ? QString() : mergeFolder() + QLatin1Char('/') + mUser + QLatin1String(".ib");
}

QString FileListPaths::detailsPath() const {
    return filled("LDBDetailsFilePath");
}
