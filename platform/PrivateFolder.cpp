#include "PrivateFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

bool PrivateFolder::ensure(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !ensure(parent))
        return false;
    if (mkdir(QFile::encodeName(clean).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(clean).isDir();
    return false;
}

bool PrivateFolder::ensureParentOf(const QString& filePath) {
    return ensure(QFileInfo(filePath).absolutePath());
}
