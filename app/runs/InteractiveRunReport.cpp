/*
 * Sorts a run's final message into backup or restore and hands the finished record to the online
 * log controller. Both ways in derive the same folder name from the place: upload goes through
 * store first, then writes the end time, so a refused record leaves no new time stamp.
 */
#include "InteractiveRunReport.h"

#include "FolderNameRule.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "tessaryExtension.h"

// Beside the service's own words, those of every end this program gives a run that could not go
// on: such a run is a failure whatever share of its files had been sent before.
const QStringList& InteractiveRunReport::failureWords() {
    // "Interactive backup failed." holds "failed", while "Interactive backup completed
    // successfully*." holds none of these.
    static const QStringList words{"canceled",
                                   "Connection Failed",
                                   "under maintenance",
                                   "Quota Exceeded",
                                   "Unable to establish connection",
                                   "Unable to continue",
                                   "could not be completed",
                                   "failed"};
    return words;
}

RunReport::Kind InteractiveRunReport::kindOf(const QString& message) {
    // The search is case-sensitive, hence the two spellings. "Interactive backup failed." gives
    // Backup; "Restore completed", and an empty message too, gives Restore.
    return message.contains(QLatin1String("backup")) || message.contains(QLatin1String("Backup"))
               ? RunReport::Kind::Backup
               : RunReport::Kind::Restore;
}

QString InteractiveRunReport::optype(RunReport::Kind kind) {
    return kind == RunReport::Kind::Backup ? QStringLiteral("Interactive Backup")
                                           : QStringLiteral("Interactive Restore");
}

bool InteractiveRunReport::upload(OnlineLogController& online, const QString& record, const Account& account,
                                  const Place& place, const QDateTime& end) {
    if (!store(online, record, account, place))
        return false;
    const QString folder = RunReport::uploadFolderName(place.multipleComputerFolder,
                                                       FolderNameRule::remoteFolderName(place.computerName));
    // The result is that of this write, so false can also come back after the record was accepted.
    return tessaryExtension::saveToFile(
        RunReport::timeStamp(end),
        RunReport::timeStampFile(RunReport::localFolder(place.rootUserFolder, folder)));
}

bool InteractiveRunReport::store(OnlineLogController& online, const QString& record, const Account& account,
                                 const Place& place) {
    const QString folder = RunReport::uploadFolderName(place.multipleComputerFolder,
                                                       FolderNameRule::remoteFolderName(place.computerName));
    // Checked before the controller or the disk is touched, so a refusal here changes nothing.
    if (folder.isEmpty() || place.rootUserFolder.isEmpty())
        return false;
    // The controller is the caller's and may still hold another account's values, so each one is
    // set anew before the append.
    online.SetUserName(account.storageUser);
    online.SetPassword(account.password);
    online.SetServerIP(account.server);
    online.SetPort(account.port);
    online.SetExecuterPath(account.toolPath);
    online.SetOrkaUser(account.isOrka);
    online.SetDefaultKeyFlag(account.isDefaultKey);
    online.SetPrivateKeyPath(account.privateKeyArgument);
    const QString localFolder = RunReport::localFolder(place.rootUserFolder, folder);
    PrivateFolder::ensure(localFolder);
    // The append reports success as 0, which becomes true here.
    return online.AppendMessageSessionUpload(record, localFolder, RunReport::accountFolder(folder)) == 0;
}
