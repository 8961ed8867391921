/*
 * Writes the bytes to a partial file beside the target and renames it into place, removing the
 * partial on failure.
 */
#include "ShotFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

bool ShotFile::write(const QString& path, const QByteArray& bytes) {
    // Named after the writer too: two programs may shoot into one folder.
    const QString partial = QString("%1.%2.partial").arg(path).arg(QCoreApplication::applicationPid());
    QFile file(partial);
    // A short write counts as failure, and the flush brings out errors still held in the buffer.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written &&
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(partial);
    return false;
}
