/*
 * Puts an account's private key on disk in clear and makes sure one object owns each such file.
 * forStoredKey reads and unscrambles the stored key and writes it to a uniquely named file beside
 * it, while withKey writes a given key to a given path. Both return an object whose destructor
 * deletes the file, and a null object stands for any failure. removeLeftovers finds files of an
 * earlier process by the owner's name ending.
 */
#include "ClearKeyFile.h"

#include "Clock.h"
#include "DateFormat.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <utility>

namespace {

const QString kStoredKeyName = QStringLiteral("K7M3Q9T2W5X1Z4B8");

QString ownerTag(ClearKeyFile::Owner owner) {
    return owner == ClearKeyFile::Owner::Application ? QStringLiteral("app") : QStringLiteral("daemon");
}

// The ending of the owner's key files: ".<time>-<unique>.<owner>_k.txt".
QString ownedEnding(ClearKeyFile::Owner owner) {
    return "." + ownerTag(owner) + "_k.txt";
}

// A relative or missing setting gives an empty root, which makes the callers stop instead of
// working in the current directory.
QString applicationRoot() {
    const QString root = TSLocalizedString(QStringLiteral("ApplicationRootFolderPath"));
    return QDir::isAbsolutePath(root) ? QDir::cleanPath(root) : QString();
}

// The mode is set before the first byte is written, so the key is never in a file open to others.
// The count is compared in UTF-8 bytes, not characters, and flush brings out write errors still
// held back by buffering.
bool writePrivately(QFile& file, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// The temporary key file's path for a user: the configured format with the user's name.
QString temporaryKeyPath(const QString& user) {
    const QString path =
        PathTemplate::fill(TSLocalizedString(QStringLiteral("TempEncryptionKeyPath")), {user});
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

} // namespace

ClearKeyFile::~ClearKeyFile() {
    remove();
}

// Emptying the source leaves one owner, so the file is not deleted when the moved-from object
// goes.
ClearKeyFile::ClearKeyFile(ClearKeyFile&& other) noexcept : mPath(std::exchange(other.mPath, QString())) {}

ClearKeyFile& ClearKeyFile::operator=(ClearKeyFile&& other) noexcept {
    // Without this check a self-move would delete the file the object is meant to keep.
    if (this != &other) {
        remove();
        mPath = std::exchange(other.mPath, QString());
    }
    return *this;
}

QString ClearKeyFile::storedKeyPath(const QString& user) {
    const QString root = applicationRoot();
    if (root.isEmpty() || !PathTemplate::isPlainName(user))
        return QString();
    return root + "/" + user + "/" + kStoredKeyName;
}

QString ClearKeyFile::storedKey(const QString& user) {
    const QString stored = storedKeyPath(user);
    return stored.isEmpty() ? QString()
                            : tessaryExtension::decryptedString(tessaryExtension::loadStringFromFile(stored));
}

ClearKeyFile ClearKeyFile::forStoredKey(const QString& user, Owner owner) {
    const QString stored = storedKeyPath(user);
    if (stored.isEmpty())
        return {};
    const QString key = storedKey(user);
    const QString userFolder = QFileInfo(stored).path();
    if (key.isEmpty() || !PrivateFolder::ensure(userFolder))
        return {};
    // Folders made before the key files were private may still be open to others.
    const auto privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(applicationRoot(), privateFolder);
    QFile::setPermissions(userFolder, privateFolder);

    QTemporaryFile file(userFolder + "/." + DateFormat::format(Clock::now(), "%Y-%m-%d-%H-%M-%S") +
                        "-XXXXXX" + ownedEnding(owner));
    // The returned object takes over the deletion; with auto-removal on, the file would vanish as
    // this function returns.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    if (!writePrivately(file, key)) {
        file.remove();
        return {};
    }
    return ClearKeyFile(file.fileName());
}

ClearKeyFile ClearKeyFile::withKey(const QString& key, const QString& path) {
    if (key.isEmpty() || !QDir::isAbsolutePath(path) || !PrivateFolder::ensureParentOf(path) ||
        !tessaryExtension::saveToFile(key, path))
        return {};
    return ClearKeyFile(QDir::cleanPath(path));
}

// The ending names the program, not the process, so this must run before the owner creates key
// files of its own, or it would delete those too.
void ClearKeyFile::removeLeftovers(Owner owner) {
    const QString root = applicationRoot();
    if (root.isEmpty())
        return;
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden;
    for (const QString& user : QDir(root).entryList(folders)) {
        QDir folder(root + "/" + user);
        // The ending is matched here: a name filter makes and runs a pattern for every entry, at
        // every login.
        const QString ending = ownedEnding(owner);
        // Key file names begin with a dot, so they are listed only because of the Hidden filter.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.endsWith(ending, Qt::CaseInsensitive))
                folder.remove(name);
        if (owner != Owner::Application)
            continue;
        const QString temporary = temporaryKeyPath(user);
        if (!temporary.isEmpty() && QFileInfo(temporary).isFile())
            QFile::remove(temporary);
    }
}

void ClearKeyFile::remove() {
    if (!mPath.isEmpty() && QFileInfo(mPath).isFile())
        QFile::remove(mPath);
    mPath.clear();
}
