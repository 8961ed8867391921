/*
 * Reads the list of installed files and moves each entry below the root of the tree the manifest
 * lies in. read() sorts the lines into files and folders, finds the manifest's own entry and
 * derives the root from it. The lists are filled only once all checks have passed, so a failed
 * read leaves the object empty.
 */
#include "InstallManifest.h"

#include <QDir>
#include <QFile>

#include <climits>

namespace {

// An install lists a few dozen files; a list this large was not written by one.
constexpr qint64 kLargestManifest = 1 << 20;

} // namespace

bool InstallManifest::isPlainAbsolute(const QString& path) {
    // The clean form must equal the path, which refuses "/a/../b", "/a//b" and "/a/". Length is
    // counted in encoded bytes, and PATH_MAX includes the closing null, hence >=.
    if (!QDir::isAbsolutePath(path) || path == "/" || QDir::cleanPath(path) != path ||
        QFile::encodeName(path).size() >= PATH_MAX)
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool InstallManifest::read(const QString& path, QString* error) {
    mRoot.clear();
    mFiles.clear();
    mFolders.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "the manifest cannot be read: " + file.errorString();
        return false;
    }
    if (file.size() > kLargestManifest) {
        *error = "the manifest is larger than an install's list: " + path;
        return false;
    }
    QStringList listed;
    QStringList folders;
    // The empty piece after the last newline fails both tests below and is dropped, as is a line
    // that is just "/".
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line);
        if (isPlainAbsolute(entry))
            listed.append(entry);
        else if (entry.endsWith('/') && isPlainAbsolute(entry.chopped(1)))
            folders.append(entry.chopped(1));
    }
    // The longest listed path the manifest's own ends with: a shorter one ("/install-manifest.txt")
    // would put the root inside the tree.
    QString self;
    for (const QString& entry : listed) {
        if (path.endsWith(entry) && entry.size() > self.size())
            self = entry;
    }
    if (self.isEmpty() || !isPlainAbsolute(path)) {
        *error = "the manifest does not list itself: " + path;
        return false;
    }
    // A manifest at /tmp/t/usr/share/m.txt that lists /usr/share/m.txt gives the root /tmp/t; one
    // found exactly where it lists itself gives an empty root.
    mRoot = path.chopped(self.size());
    for (const QString& entry : listed)
        mFiles.append(mRoot + entry);
    for (const QString& entry : folders)
        mFolders.append(mRoot + entry);
    return true;
}

bool InstallManifest::isOfInstall(const QString& file, const QString& prefix) const {
    // The second test matters for the root's /usr alone: with any other prefix, <prefix>/etc
    // already lies below the prefix.
    const QString configuration = prefix == mRoot + "/usr" ? mRoot + "/etc" : prefix + "/etc";
    return file.startsWith(prefix + "/") || file.startsWith(configuration + "/");
}
