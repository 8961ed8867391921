/*
 * Turns the lines of a list into entries that pair each path with what lies at its place below the
 * source folder. Paths that escape or are missing stay in the list with their flags showing it, so
 * callers must test these before sending.
 */
#include "FileList.h"

#include "RemoteTarget.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

bool FileList::read(const QString& listPath, const QString& sourceFolder) {
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString source = QDir::cleanPath(sourceFolder.isEmpty() ? QStringLiteral("/") : sourceFolder);
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        Entry entry;
        const QString raw = QString::fromUtf8(line);
        entry.listed = RemoteTarget::normalisedPath(raw, &entry.escapes);
        if (!raw.startsWith('/'))
            entry.listed = entry.listed.mid(1);
        entry.relative = entry.listed.startsWith('/') ? entry.listed.mid(1) : entry.listed;
        // A line that holds only "/" names nothing below the source and is dropped.
        if (entry.relative.isEmpty())
            continue;
        // The source "/" is left out of the join, so "a/b" gives "/a/b" and not "//a/b".
        entry.localPath = (source == "/" ? QString() : source) + "/" + entry.relative;
        struct stat status {};
        // lstat() looks at a link itself: it exists even when its target is gone, but is neither
        // file nor folder and has size 0.
        if (!entry.escapes && lstat(QFile::encodeName(entry.localPath).constData(), &status) == 0) {
            entry.exists = true;
            entry.isRegularFile = S_ISREG(status.st_mode);
            entry.isDirectory = S_ISDIR(status.st_mode);
            entry.size = entry.isRegularFile ? qint64(status.st_size) : 0;
        }
        mEntries.append(entry);
    }
    return true;
}

qint64 FileList::sendableBytes() const {
    qint64 total = 0;
    for (const Entry& entry : mEntries) {
        if (entry.exists && entry.isRegularFile)
            total += entry.size;
    }
    return total;
}
