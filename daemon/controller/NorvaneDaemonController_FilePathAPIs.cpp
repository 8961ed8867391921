/*
 * Resolves the program's file paths from its configuration. A caller gives an index, or a key that
 * is looked up to find its index; the index selects a table entry, whose key names the configured
 * value and whose form says how to finish it. Raw values are returned as configured, while the
 * others pass through ConfiguredPath with the desktop user, the home folder and the account filled
 * in. The same brand test that chooses the default account here also chooses it for the file list
 * methods.
 */
#include "NorvaneDaemonController.h"

#include "BrandIdentity.h"
#include "ConfiguredPath.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"

#include <QDir>

#include <array>

namespace {

// How a table entry's value is filled. Which places of a value take the desktop user, the home
// folder or the account user is the key's (ConfiguredPath); the daemon only decides whether to
// fill them, standardise the result or keep the account's place for a later fill.
enum class Form { Raw, Filled, Standardised, AccountKept, Empty };

// An entry has no index of its own: its position in kTable is the number callers pass. Add or move
// entries only together with those numbers. The entry with an empty key holds its position so that
// the ones after it keep theirs.
struct Entry {
    const char* key;
    // Raw skips filling altogether, Filled fills all places, Standardised also cleans the result,
    // AccountKept puts the placeholder back where the account belongs, and Empty gives an empty
    // path.
    Form form;
};

// Index -> configuration key. The key, not the index, is what the other programs share.
constexpr std::array<Entry, 99> kTable = {{
    {"ApplicationRootFolderPath", Form::Raw},
    {"ApplicationUserFolderPath", Form::Filled},
    {"DeamonPreferencePath", Form::Raw},
    {"ApplicationPreferenceFile", Form::Filled},
    {"ShortcutPreferencePath", Form::Filled},
    {"ShortcutPath", Form::Filled},
    {"SourceAFilePath", Form::Filled},
    {"SourceBFilePath", Form::Filled},
    {"Engine1ErrorPath", Form::Filled},
    {"Engine2ErrorPath", Form::Filled},
    {"SchedulerSourceAFilePath", Form::Filled},
    {"SchedulerSourceBFilePath", Form::Filled},
    {"SchedulerEngine1ErrorPath", Form::Filled},
    {"SchedulerEngine2ErrorPath", Form::Filled},
    {"NodeChecklistPath", Form::Filled},
    {"BackupsetPath", Form::Filled},
    {"ApplicationStatusPath", Form::Raw},
    {"MultiplePCStateFilePath", Form::Raw},
    {"InteractiveTraceFilePath", Form::Raw},
    {"MonitorTraceFilePath", Form::Raw},
    {"DaemonTraceFilePath", Form::Raw},
    {"InteractiveSessionLog", Form::Raw},
    {"ScheduledBackupLog", Form::Raw},
    {"UserDetailsPath", Form::AccountKept},
    {"LoginDetailsFilePath", Form::AccountKept},
    {"LastUserLoginDetailsFilePath", Form::Filled},
    {"BandwidthThrottleFilePath", Form::Filled},
    {"BandwidthThrottleFilePathForOrka", Form::Standardised},
    {"SchedulerBandwidthThrottleFilePath", Form::Filled},
    {"LogsFolderPath", Form::Raw},
    {"SessionLogsFolderPath", Form::Raw},
    {"InteractiveBackupFolderPath", Form::Filled},
    {"InteractiveBackupProgressFilePath", Form::Filled},
    {"InteractiveBackupRequestListA", Form::Filled},
    {"InteractiveBackupRequestListB", Form::Filled},
    {"InteractiveBackupRequestIncrementListA", Form::Filled},
    {"InteractiveBackupRequestIncrementListB", Form::Filled},
    {"InteractiveBackupRequestSizeA", Form::Filled},
    {"InteractiveBackupRequestSizeB", Form::Filled},
    {"ScheduleBackupRequestListA", Form::Filled},
    {"ScheduleBackupRequestListB", Form::Filled},
    {"ScheduleBackupRequestIncrementListA", Form::Filled},
    {"ScheduleBackupRequestIncrementListB", Form::Filled},
    {"ScheduleBackupRequestSizeA", Form::Filled},
    {"ScheduleBackupRequestSizeB", Form::Filled},
    {"LoginCheckilePath", Form::Filled},
    {"", Form::Empty},
    {"UserFolder", Form::Filled},
    {"RootUserFolder", Form::Filled},
    {"LoginInfo", Form::Filled},
    {"SchedulerLoginInfo", Form::Raw},
    {"SchedulerProgress", Form::Raw},
    {"UninstallPath", Form::Raw},
    {"STunnelRelativePath", Form::Raw},
    {"STunnelPath", Form::Filled},
    {"STunnelConfName", Form::Filled},
    {"STunnelPIDName", Form::Filled},
    {"SchedulerSTunnelRelativePath", Form::Raw},
    {"SchedulerSTunnelPath", Form::Raw},
    {"SchedulerSTunnelConfName", Form::Raw},
    {"SchedulerSTunnelPIDName", Form::Raw},
    {"ScheduleBackupFolderPath", Form::Filled},
    {"ScheduleBackupProgressFilePath", Form::Filled},
    {"SchedulerSettingsFile", Form::Raw},
    {"SchedulerState", Form::Raw},
    {"LDBFolder", Form::Raw},
    {"LDBDetailsFilePath", Form::AccountKept},
    {"LDBTempFolderPath", Form::Filled},
    {"BGFilePath", Form::Raw},
    {"LDBMergeFolderPath", Form::Raw},
    {"LDBListingFolder", Form::Raw},
    {"LDBSearchMergeFolder", Form::Raw},
    {"SyncErrorFile", Form::Filled},
    {"LogoutStatePath", Form::Raw},
    {"BackupFailCountFilePath", Form::AccountKept},
    {"MonitorExecPath", Form::Raw},
    {"MonitorExecName", Form::Raw},
    {"LogoutCommandOutputFilePath", Form::Raw},
    {"TempdFile", Form::Filled},
    {"TempdFileOne", Form::Filled},
    {"ApplicationStatus", Form::Raw},
    {"ApplicationFolderName", Form::Raw},
    {"ProxySetting", Form::Filled},
    {"RSyncCancelFilePath", Form::Raw},
    {"LDBError", Form::AccountKept},
    {"LDBSource", Form::AccountKept},
    {"LDBDestination", Form::AccountKept},
    {"LDBRSyncCancelPath", Form::Raw},
    {"LDBListingSSLConfFile", Form::Raw},
    {"LDBListingSSLPIDFile", Form::Raw},
    {"LoggedInUserNamesListPath", Form::Raw},
    {"EncryptionKeyPath", Form::Standardised},
    {"DefaultKeyPath", Form::Standardised},
    {"TempEncryptionKeyPath", Form::Standardised},
    {"DecryptionKeyPath", Form::Standardised},
    {"OrkaUserDetails", Form::Standardised},
    {"EncKeyPath", Form::Standardised},
    {"CDPTempFile", Form::Filled},
    {"CDPFilePath", Form::Filled},
}};

// User names come from files other programs write; one that could leave its folder is not used.
QString plainOrEmpty(const QString& name) {
    // A refused name becomes an empty string, and the path is still resolved with it; the caller
    // gets no separate sign of the refusal.
    return PathTemplate::isPlainName(name) ? name : QString("");
}

} // namespace

// The counterpart of the AccountKept form: a path that still holds the account's placeholder can
// be completed here once the account is known.
QString NorvaneDaemonController::fillTemplate(const QString& value, const QStringList& values) {
    return PathTemplate::fill(value, values);
}

// An index past the table gives a null string, so a number from outside need not be checked first.
QString NorvaneDaemonController::keyForApplicationFile(unsigned index) {
    return index < kTable.size() ? QString::fromLatin1(kTable[index].key) : QString();
}

// Searches the table from the start and resolves the first entry with this key. It takes no
// account, so the path is the one for the default account. An unknown key gives a null string.
QString NorvaneDaemonController::pathForApplicationKey(const QString& key) const {
    for (unsigned index = 0; index < kTable.size(); ++index) {
        // The table holds an entry whose key is empty; without this test an empty key would match
        // it.
        if (!key.isEmpty() && key == QLatin1String(kTable[index].key))
            return pathForApplicationFile(index);
    }
    return QString();
}

// The account matters only for the Filled and Standardised forms. Given "anna", LoginInfo is
// resolved with anna as the account, while UserDetailsPath keeps the placeholder whatever account
// is passed.
QString NorvaneDaemonController::pathForApplicationFile(unsigned index,
                                                        const std::optional<QString>& account) const {
    if (index >= kTable.size() || kTable[index].form == Form::Empty)
        return QString("");
    const QString key = QString::fromLatin1(kTable[index].key);
    // Returns before the user names are asked for, so a raw value does not depend on who is at the
    // desktop or which account is in use.
    if (kTable[index].form == Form::Raw)
        return TSLocalizedString(key);
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = plainOrEmpty(getConsoleUserName());
    fillers.home = getConsoleUserPath();
    // The default account is used only when none was passed: an account given as an empty string
    // stays empty and does not fall back to the current user.
    fillers.account =
        kTable[index].form == Form::AccountKept
            ? PathTemplate::kPlaceholder
            : plainOrEmpty(account.value_or(isNorvaneApplication() ? gNorvaneUserName : guserName));
    const QString path = ConfiguredPath::resolve(key, fillers);
    // cleanPath works on the text alone, without looking at the disk: "/a//b/../c/" becomes
    // "/a/c". Forms other than Standardised keep doubled or closing slashes as configured.
    return kTable[index].form == Form::Standardised ? QDir::cleanPath(path) : path;
}

// This path comes from the run's clean-up object and not from the table, so it has no index or key
// here.
QString NorvaneDaemonController::schedulerCancelFilePath() const {
    return mRunCleanup.cancelFilePath();
}

QString NorvaneDaemonController::applicationName() const {
    return TSLocalizedString("ApplicationName");
}

bool NorvaneDaemonController::isNorvaneApplication() const {
    return BrandIdentity::isNorvaneApplication();
}
