#pragma once

#include "WMCommand.h"
#include "WebVolumes.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// "GET_BACKUPSET" sends the account's backup set as the site's paths; "SET_BACKUPSET" replaces
// it with the PARAMs' paths and brings the check states of the application's tree in line, so
// that the application shows what the next scheduled run backs up. A request with one path that
// names no item inside a mounted volume, or that is or lies behind a symbolic link (a backup
// leaves links out, so the set cannot hold one), changes nothing and is answered "FAILED", the
// trace log saying why. After every
// "SET_BACKUPSET", also a failed one, the application is told (the configured WMNotificationName
// on the session bus) to read the set again.
class WMBackupSet : public WMCommand {
public:
    WMBackupSet(const WMUser& user, const WMGetCGIData& data);

    QString PostXMLData() override;

    // The check states after the set became newSet: the ancestors of each chosen path partly
    // chosen (chosen inside a chosen folder), what is no longer chosen not chosen, and its
    // ancestors partly chosen while something inside them stays chosen. A folder that is
    // partly chosen and holds a chosen item leaves the set itself, as only its items were meant.
    // Whatever a folder that stays in the set holds is chosen, as it is backed up with it.
    static void updateCheckListFileOfNewBackupSet(QVariantMap& states, QStringList& newSet);

private:
    QString backupSetEntries() const;
    bool WriteBackupSetList() const;
    std::optional<QStringList> requestedSet() const;
    bool writeUnderLock(QStringList newSet) const;
    QString accountFile(const QString& key) const;

    const WMUser& mUserDetail;
    const WMGetCGIData& mData;
    WebVolumes mVolumes;
};
