/*
 * Produces a text listing of an account's folder tree and publishes it as a file in the account's
 * root. The work starts in write(), which clears the old result, creates the working file, has
 * listing() collect the folders and block() describe each, then renames the finished file. Folders
 * are passed around as paths relative to the root, and the empty string stands for the root
 * itself.
 */
#include "ServerListingWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

const QString ServerListingWriter::kWorkingName = QStringLiteral("filelist.ldb");
const QString ServerListingWriter::kFinalName = QStringLiteral("filelist_final.ldb");

namespace {

bool fitsOnALine(const QString& name) {
    return !name.contains('\n') && !name.contains('\r');
}

} // namespace

ServerListingWriter::ServerListingWriter(const QString& user, const QString& accountRoot)
    : mUser(user), mRoot(accountRoot) {}

QString ServerListingWriter::header(const QString& relativeFolder) const {
    const QString prefix = "/srv/acct/u/" + mUser;
    return (relativeFolder.isEmpty() ? prefix : prefix + "/" + relativeFolder) + ":";
}

QByteArray ServerListingWriter::block(const QString& relativeFolder) const {
    const QString folder = relativeFolder.isEmpty() ? mRoot : mRoot + "/" + relativeFolder;
    QByteArray text = header(relativeFolder).toUtf8() + "\ntotal 0\n";
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!fitsOnALine(name))
            continue;
        struct stat status {};
        // lstat() describes a symbolic link itself, not its target, so links fail both type tests
        // below and are left out. An entry deleted since the folder was read fails here and is
        // skipped.
        if (::lstat(QFile::encodeName(folder + "/" + name).constData(), &status) != 0)
            continue;
        const bool isFolder = S_ISDIR(status.st_mode);
        if (!isFolder && !S_ISREG(status.st_mode))
            continue;
        const QString time =
            QDateTime::fromSecsSinceEpoch(status.st_mtime, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz000000");
        text += (isFolder ? "drwxr-xr-x 2 " : "-rw-r--r-- 1 ") + mUser.toUtf8() + " staff " +
                QByteArray::number(qint64(status.st_size)) + ' ' + time.toUtf8() + " +0000 " + name.toUtf8() +
                '\n';
    }
    return text;
}

QByteArray ServerListingWriter::listing() const {
    // The walk yields only what lies below the root, so the root's own empty path is put in first.
    QStringList folders{QString()};
    QDirIterator walk(mRoot, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString relative = QDir(mRoot).relativeFilePath(walk.next());
        if (!walk.fileInfo().isSymLink() && fitsOnALine(relative))
            folders.append(relative);
    }
    // The walk has no defined order; sorting makes the listing repeatable, with the root kept in
    // front.
    std::sort(folders.begin() + 1, folders.end());
    QByteArrayList blocks;
    for (const QString& folder : folders)
        blocks.append(block(folder));
    // Each block already ends in a line end, so the joining one makes the empty line between
    // blocks.
    return blocks.join('\n');
}

bool ServerListingWriter::write() const {
    // QFile::rename() does not overwrite an existing file, so the old listing must go first.
    QFile::remove(mRoot + "/" + kFinalName);
    QFile working(mRoot + "/" + kWorkingName);
    // The working file exists, still empty, while listing() runs, so the listing shows it under
    // its working name with size 0.
    if (!working.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    working.close();
    const QByteArray text = listing();
    if (!working.open(QIODevice::WriteOnly | QIODevice::Truncate) || working.write(text) != text.size())
        return false;
    working.close();
    return QFile::rename(mRoot + "/" + kWorkingName, mRoot + "/" + kFinalName);
}
