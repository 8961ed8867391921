/*
 * Finds an account user's files by configuration key: the user's name is filled into the
 * configured template, and the result is cleaned. Two answers, on the W2 account and the default
 * key, come from reading such files at the call. The object keeps nothing but the user's name.
 */
#include "LDBUserFiles.h"

#include "DictionaryFile.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "NorvaneDaemonController.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFileInfo>

namespace {

// For values used as they stand, with no user name to fill in.
QString plain(const char* key) {
    return QDir::cleanPath(TSLocalizedString(QString::fromLatin1(key)));
}

} // namespace

LDBUserFiles::LDBUserFiles(const QString& user) : mUser(user) {}

QString LDBUserFiles::configured(const char* key) const {
    return QDir::cleanPath(
        NorvaneDaemonController::fillTemplate(TSLocalizedString(QString::fromLatin1(key)), {mUser}));
}

bool LDBUserFiles::isW2Account() const {
    // The template takes the home folder, not the user: one file serves all users, and the name
    // picks the entry in it.
    const QString path = NorvaneDaemonController::fillTemplate(
        TSLocalizedString("LastUserLoginDetailsFilePath"), {HostPaths::homeFolder()});
    return LoginDetails(path).read().entry(mUser).startsWith(QLatin1String("www."));
}

bool LDBUserFiles::isDefaultKeySet() const {
    // A user without an entry yields an empty string, so the answer is no. The comparison is
    // case-sensitive.
    return DictionaryFile(configured("DefaultKeyPath")).read().value(mUser).toString() ==
           QLatin1String("DEFAULT");
}

ClearKeyFile LDBUserFiles::writePrivateKeySessionFile() const {
    return ClearKeyFile::forStoredKey(mUser, ClearKeyFile::Owner::Daemon);
}

QString LDBUserFiles::quotaDetailsPath() const {
    return configured("UserDetailsPath");
}

QString LDBUserFiles::encryptionKeyPath() const {
    return configured("EncryptionKeyPath");
}

QString LDBUserFiles::userFolder() const {
    return configured("RootUserFolder");
}

QString LDBUserFiles::proxySettingsPath() {
    return plain("ProxySetting");
}

QString LDBUserFiles::multipleComputerStatePath() {
    return plain("MultiplePCStateFilePath");
}

QString LDBUserFiles::sessionLogsFolder() {
    return plain("SessionLogsFolderPath");
}

QString LDBUserFiles::applicationRootFolder() {
    return plain("ApplicationRootFolderPath");
}
