#include "LDBUserFiles.h"

#include "Clock.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "NorvaneDaemonController.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
    const QString path = NorvaneDaemonController::fillTemplate(
        TSLocalizedString("LastUserLoginDetailsFilePath"), {HostPaths::homeFolder()});
    return LoginDetails(path).read().entry(mUser).startsWith(QLatin1String("www."));
}

bool LDBUserFiles::isDefaultKeySet() const {
    return PropertyList::readDictionary(configured("DefaultKeyPath")).value(mUser).toString() ==
           QLatin1String("DEFAULT");
}

QString LDBUserFiles::writePrivateKeySessionFile() const {
    const QString stored =
        tessaryExtension::loadStringFromFile(applicationRootFolder() + "/" + mUser + "/K7M3Q9T2W5X1Z4B8");
    if (stored.isNull())
        return QString();
    const QString path =
        QString("%1/%2_k.txt").arg(userFolder(), Clock::now().toString("yyyy-MM-dd-HH-mm-ss"));
    PrivateFolder::ensure(userFolder());
    return tessaryExtension::saveToFile(tessaryExtension::decryptedString(stored), path) ? path : QString();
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
