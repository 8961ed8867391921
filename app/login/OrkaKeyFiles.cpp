/*
 * Keeps an account's private key in scrambled form on disk, and its key type beside it. Storing a
 * key writes it both to a dictionary under the typed user name and to one key file; when that file
 * is missing later, the dictionary entry is copied back into it. Key files of the older layout are
 * moved to the current place. Nothing is written to a path that is empty or relative.
 */
#include "OrkaKeyFiles.h"

#include "ClearKeyFile.h"
#include "DictionaryFile.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString kOlderKeyName = QStringLiteral("TSKey.txt");

// The path is checked before a folder is made, so an empty or relative one creates nothing under
// the current directory.
bool writeText(const QString& text, const QString& path) {
    return QDir::isAbsolutePath(path) && PrivateFolder::ensureParentOf(path) &&
           tessaryExtension::saveToFile(text, path);
}

// The older key file in the folder of the key file takes its place.
void moveOlderKey(const QString& keyPath) {
    if (keyPath.isEmpty())
        return;
    const QString older = QFileInfo(keyPath).path() + "/" + kOlderKeyName;
    if (!QFileInfo(older).isFile())
        return;
    const QString text = tessaryExtension::loadStringFromFile(older);
    if (text.isNull() || !writeText(text, keyPath)) {
        TSLogger::logInteractiveTrace(QStringLiteral("The older key file could not be moved"));
        return;
    }
    // Reached only after the new file is written: a failed read or write returns earlier and
    // leaves the older file as the remaining copy.
    QFile::remove(older);
}

} // namespace

bool OrkaKeyFiles::storeKey(const QString& typedUser, const QString& key) const {
    if (key.isEmpty())
        return true;
    const QString scrambled = tessaryExtension::encryptedString(key);
    const bool remembered = QDir::isAbsolutePath(mPaths.encPreference) &&
                            PropertyList::changeDictionary(mPaths.encPreference, [&](QVariantMap& keys) {
                                if (keys.contains(typedUser))
                                    return false;
                                keys.insert(typedUser, scrambled);
                                return true;
                            });
    // Written even if remembering failed, so the runs still find the key; the result is true only
    // when both succeeded.
    const bool stored = writeText(scrambled, mPaths.encKey);
    if (!remembered || !stored)
        TSLogger::logInteractiveTrace(QStringLiteral("The encryption key could not be stored"));
    return remembered && stored;
}

bool OrkaKeyFiles::writeEncType(const QString& type, const QString& user) const {
    return QDir::isAbsolutePath(mPaths.defaultKey) &&
           PropertyList::changeDictionary(mPaths.defaultKey, [&](QVariantMap& types) {
               types.insert(user, type);
               return true;
           });
}

void OrkaKeyFiles::restoreRememberedKey(const QString& typedUser) const {
    if (QFileInfo::exists(mPaths.encKey))
        return;
    const QString remembered = DictionaryFile(mPaths.encPreference).read().value(typedUser).toString();
    // The remembered text is already scrambled and goes out as it is; another pass through
    // encryptedString would scramble it twice.
    if (!remembered.isEmpty())
        writeText(remembered, mPaths.encKey);
}

bool OrkaKeyFiles::hasStoredKey() const {
    const QFileInfo key(mPaths.encKey);
    return key.isFile() && key.size() >= 1;
}

void OrkaKeyFiles::moveEncDetailsForUser(const QString& user) const {
    // If both paths lie in one folder, the first successful move takes the older file and the
    // second call finds none.
    moveOlderKey(ClearKeyFile::storedKeyPath(user));
    moveOlderKey(mPaths.encKey);
}
