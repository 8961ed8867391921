#include "NorvaneDaemonController.h"

#include "FileLock.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"

#include <QFileInfo>

namespace {

bool listsOnlyTheirOpCodes(const QString& code) {
    return code == QLatin1String("bckp") || code == QLatin1String("dscn");
}

} // namespace

// Files a request for the local file list of the run's account. The application files requests
// in the same file, so the change is made under the file's lock on what is stored right now;
// a user already listed keeps his first request and the file is left as it is.
void NorvaneDaemonController::notifyDaemonWithOpCode(const QString& code) {
    const QString path = pathForApplicationFile(kBGFilePath);
    const QString user = gNorvaneUserName;
    if (user.isEmpty())
        return;
    FileLock lock(path);
    if (lock.lock(std::chrono::seconds(10)) != FileLock::Result::Acquired) {
        TSBackupProgressLogger::progressLogger().logDaemonTrace(
            QString("The request for the file list could not be filed (%1)").arg(code), true);
        return;
    }
    QVariantMap requests = PropertyList::readDictionary(path);
    QVariantList users = requests.value("Users").toList();
    if (users.contains(user) && QFileInfo::exists(path))
        return;
    users.append(user);
    requests["Users"] = users;
    if (listsOnlyTheirOpCodes(code))
        requests[user] = QVariantMap{{"OpCode", code}, {"backupset", QVariant(mSelectedFilePaths)}};
    PropertyList::write(path, requests);
}

void NorvaneDaemonController::setBackupUserDetail(const QVariant& value, const QString& key) {
    const QString path = fillTemplate(pathForApplicationFile(kLDBDetailsFilePath), {gNorvaneUserName});
    if (!QFileInfo::exists(path))
        return;
    QVariantMap details = PropertyList::readDictionary(path);
    details[key] = value;
    PropertyList::write(path, details);
}

bool NorvaneDaemonController::isAutosyncEnabledForUser(const QString& user) const {
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kApplicationPreferenceFile));
    return preferences.value(user).toMap().value("AutomaticSync").toBool();
}
