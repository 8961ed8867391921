/*
 * Turns a configuration key into a path by filling the placeholders of its configured text with
 * values from the caller. A table lists, for each special key, which kind of value each
 * placeholder takes; a key without an entry takes the account alone. resolve() and takesAccount()
 * both go through slotsOf(), so they agree on what a key needs.
 */
#include "ConfiguredPath.h"

#include "PathTemplate.h"
#include "TSLocalizedString.h"

#include <QHash>

namespace {

using Slot = ConfiguredPath::Slot;

// Keys whose places are not just the account user's name.
const QHash<QString, QList<Slot>>& specialSlots() {
    // The order in each list is the order of the placeholders in the key's text: for {Home,
    // Account} the first place takes the home and the second the account.
    static const QHash<QString, QList<Slot>> table = {
        {"ApplicationUserFolderPath", {Slot::DesktopUser}},
        {"ShortcutPreferencePath", {Slot::DesktopUser}},
        {"ShortcutPath", {Slot::DesktopUser}},
        {"LoginInfo", {Slot::DesktopUser}},
        {"STunnelPath", {Slot::DesktopUser}},
        {"STunnelConfName", {Slot::DesktopUser}},
        {"STunnelPIDName", {Slot::DesktopUser}},
        {"ProxySetting", {Slot::DesktopUser}},
        {"ApplicationPreferenceFile", {Slot::Home}},
        {"MonitorUserDefaultsFile", {Slot::Home}},
        {"DaemonUserDefaultsFile", {Slot::Home}},
        {"LastUserLoginDetailsFilePath", {Slot::Home}},
        {"LoginDetailsFilePath", {Slot::Home, Slot::Account}},
        {"SourceAFilePath", {Slot::DesktopUser, Slot::Account}},
        {"SourceBFilePath", {Slot::DesktopUser, Slot::Account}},
        {"Engine1ErrorPath", {Slot::DesktopUser, Slot::Account}},
        {"Engine2ErrorPath", {Slot::DesktopUser, Slot::Account}},
        // The size run's files lie beside the source list they describe: the transfer tool
        // finds them there.
        {"InteractiveBackupRequestListA", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupRequestListB", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupRequestIncrementListA", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupRequestIncrementListB", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupRequestSizeA", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupRequestSizeB", {Slot::DesktopUser, Slot::Account}},
        {"LoginCheckilePath", {Slot::DesktopUser, Slot::Account}},
        {"UserFolder", {Slot::DesktopUser, Slot::Account}},
        {"SyncErrorFile", {Slot::DesktopUser, Slot::Account}},
        {"InteractiveBackupProgressFilePath", {Slot::Account, Slot::Number}},
        {"ScheduleBackupProgressFilePath", {Slot::Account, Slot::Number}},
    };
    return table;
}

QString valueFor(Slot slot, const ConfiguredPath::Fillers& fillers) {
    switch (slot) {
    case Slot::DesktopUser:
        return fillers.desktopUser;
    case Slot::Home:
        return fillers.home;
    case Slot::Account:
        return fillers.account;
    // Leaves the switch for the return below it, so that every path through the function gives a
    // value.
    case Slot::Number:
        break;
    }
    return fillers.number;
}

} // namespace

QList<ConfiguredPath::Slot> ConfiguredPath::slotsOf(const QString& key) {
    return specialSlots().value(key, {Slot::Account});
}

bool ConfiguredPath::takesAccount(const QString& key) {
    // The text must have enough placeholders to reach the account's position: at index 1, as for
    // "LoginDetailsFilePath", it needs two, and with one the answer is false. The contains() test
    // comes first because indexOf() gives -1 for a list without the account, and any count is
    // greater than that.
    return slotsOf(key).contains(Slot::Account) &&
           TSLocalizedString(key).count(PathTemplate::kPlaceholder) > slotsOf(key).indexOf(Slot::Account);
}

QString ConfiguredPath::resolve(const QString& key, const Fillers& fillers) {
    QStringList values;
    for (const Slot slot : slotsOf(key))
        values << valueFor(slot, fillers);
    return PathTemplate::fill(TSLocalizedString(key), values);
}
