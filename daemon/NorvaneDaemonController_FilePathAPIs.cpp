/*
 * Turns a numeric file index into a path. The table gives each index a key and a form,
 * TSLocalizedString() supplies the template stored under that key, and PathKeyFill::fill()
 * combines it with the console user, the account and the console user's path. Nothing is cached
 * here: the names are read again on each call, so the same index can give another path after the
 * account changes. An empty result means that the index has no file, so callers should not treat
 * it as a path.
 */
#include "NorvaneDaemonController.h"

#include "PathKeyFill.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"

#include <QDir>

#include <array>

namespace {

using Form = PathKeyFill::Form;

// One row of kTable. A row's position is the index that callers pass, so a row inserted or removed
// in the middle would shift every later file to a wrong key. That is why the row at index 46, with
// an empty key and Form::Empty, has to stay: it holds the place between LoginCheckilePath (45) and
// UserFolder (47).
struct Entry {
    const char* key;
    Form form;
};

// Index -> configuration key. The key, not the index, is what the other programs share.
constexpr std::array<Entry, 99> kTable = {{
    {"ApplicationRootFolderPath", Form::Plain},
    {"ApplicationUserFolderPath", Form::Console},
    {"DeamonPreferencePath", Form::Plain},
    {"ApplicationPreferenceFile", Form::Home},
    {"ShortcutPreferencePath", Form::Console},
    {"ShortcutPath", Form::Console},
    {"SourceAFilePath", Form::ConsoleAccount},
    {"SourceBFilePath", Form::ConsoleAccount},
    {"Engine1ErrorPath", Form::ConsoleAccount},
    {"Engine2ErrorPath", Form::ConsoleAccount},
    {"SchedulerSourceAFilePath", Form::Account},
    {"SchedulerSourceBFilePath", Form::Account},
    {"SchedulerEngine1ErrorPath", Form::Account},
    {"SchedulerEngine2ErrorPath", Form::Account},
    {"NodeChecklistPath", Form::Account},
    {"BackupsetPath", Form::Account},
    {"ApplicationStatusPath", Form::Plain},
    {"MultiplePCStateFilePath", Form::Plain},
    {"InteractiveTraceFilePath", Form::Plain},
    {"MonitorTraceFilePath", Form::Plain},
    {"DaemonTraceFilePath", Form::Plain},
    {"InteractiveSessionLog", Form::Plain},
    {"ScheduledBackupLog", Form::Plain},
    {"UserDetailsPath", Form::KeptPlaceholder},
    {"LoginDetailsFilePath", Form::HomeKept},
    {"LastUserLoginDetailsFilePath", Form::Home},
    {"BandwidthThrottleFilePath", Form::Account},
    {"BandwidthThrottleFilePathForOrka", Form::AccountStandardised},
    {"SchedulerBandwidthThrottleFilePath", Form::Account},
    {"LogsFolderPath", Form::Plain},
    {"SessionLogsFolderPath", Form::Plain},
    {"InteractiveBackupFolderPath", Form::Account},
    {"InteractiveBackupProgressFilePath", Form::Account},
    {"InteractiveBackupRequestListA", Form::Account},
    {"InteractiveBackupRequestListB", Form::Account},
    {"InteractiveBackupRequestIncrementListA", Form::Account},
    {"InteractiveBackupRequestIncrementListB", Form::Account},
    {"InteractiveBackupRequestSizeA", Form::Account},
    {"InteractiveBackupRequestSizeB", Form::Account},
    {"ScheduleBackupRequestListA", Form::Account},
    {"ScheduleBackupRequestListB", Form::Account},
    {"ScheduleBackupRequestIncrementListA", Form::Account},
    {"ScheduleBackupRequestIncrementListB", Form::Account},
    {"ScheduleBackupRequestSizeA", Form::Account},
    {"ScheduleBackupRequestSizeB", Form::Account},
    {"LoginCheckilePath", Form::ConsoleAccount},
    {"", Form::Empty},
    {"UserFolder", Form::ConsoleAccount},
    {"RootUserFolder", Form::Account},
    {"LoginInfo", Form::Console},
    {"SchedulerLoginInfo", Form::Plain},
    {"SchedulerProgress", Form::Plain},
    {"UninstallPath", Form::Plain},
    {"STunnelRelativePath", Form::Plain},
    {"STunnelPath", Form::Console},
    {"STunnelConfName", Form::Console},
    {"STunnelPIDName", Form::Console},
    {"SchedulerSTunnelRelativePath", Form::Plain},
    {"SchedulerSTunnelPath", Form::Plain},
    {"SchedulerSTunnelConfName", Form::Plain},
    {"SchedulerSTunnelPIDName", Form::Plain},
    {"ScheduleBackupFolderPath", Form::Account},
    {"ScheduleBackupProgressFilePath", Form::AccountKeptNumber},
    {"SchedulerSettingsFile", Form::Plain},
    {"SchedulerState", Form::Plain},
    {"LDBFolder", Form::Plain},
    {"LDBDetailsFilePath", Form::KeptPlaceholder},
    {"LDBTempFolderPath", Form::Account},
    {"BGFilePath", Form::Plain},
    {"LDBMergeFolderPath", Form::Plain},
    {"LDBListingFolder", Form::Plain},
    {"LDBSearchMergeFolder", Form::Plain},
    {"SyncErrorFile", Form::ConsoleAccount},
    {"LogoutStatePath", Form::Plain},
    {"BackupFailCountFilePath", Form::KeptPlaceholder},
    {"MonitorExecPath", Form::Plain},
    {"MonitorExecName", Form::Plain},
    {"LogoutCommandOutputFilePath", Form::Plain},
    {"TempdFile", Form::Account},
    {"TempdFileOne", Form::Account},
    {"ApplicationStatus", Form::Plain},
    {"ApplicationFolderName", Form::Plain},
    {"ProxySetting", Form::Console},
    {"RSyncCancelFilePath", Form::Plain},
    {"LDBError", Form::KeptPlaceholder},
    {"LDBSource", Form::KeptPlaceholder},
    {"LDBDestination", Form::KeptPlaceholder},
    {"LDBRSyncCancelPath", Form::Plain},
    {"LDBListingSSLConfFile", Form::Plain},
    {"LDBListingSSLPIDFile", Form::Plain},
    {"LoggedInUserNamesListPath", Form::Plain},
    {"EncryptionKeyPath", Form::AccountStandardised},
    {"DefaultKeyPath", Form::AccountStandardised},
    {"TempEncryptionKeyPath", Form::AccountStandardised},
    {"DecryptionKeyPath", Form::AccountStandardised},
    {"OrkaUserDetails", Form::AccountStandardised},
    {"EncKeyPath", Form::AccountStandardised},
    {"CDPTempFile", Form::Account},
    {"CDPFilePath", Form::Account},
}};

// User names come from files other programs write; one that could leave its folder is not used.
QString safeName(const QString& name) {
    // A name has to be a single path component. "../ann" contains a slash and becomes empty, while
    // "ann..b" passes, since dots matter only when they are the whole name. A null character is
    // refused because C file calls would end the path there. A refused name is dropped whole, not
    // repaired, so it cannot turn into some other user's name.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/') ||
        name.contains(QChar(0)))
        return QString("");
    return name;
}

} // namespace

// The values are handed on as given. safeName() is not applied on this route, so a caller that
// puts in a user name has to check it first.
QString NorvaneDaemonController::fillTemplate(const QString& value, const QStringList& values) {
    return PathTemplate::fill(value, values);
}

// Valid indexes run from 0 to 98. The parameter is unsigned, so a negative number passed by
// mistake becomes a huge one and fails the same bounds test. That test has to come first, because
// the form is read from the table right after it.
QString NorvaneDaemonController::pathForApplicationFile(unsigned index) const {
    if (index >= kTable.size() || kTable[index].form == Form::Empty)
        return QString("");
    const QString value = TSLocalizedString(QString::fromLatin1(kTable[index].key));
    // The application's name decides which of the two account variables is used, so the matching
    // one must be set before a path that depends on the account is asked for.
    const QString account = safeName(isNorvaneApplication() ? gNorvaneUserName : guserName);
    // The order of the values is fixed: console user, account, console user's path. Only the two
    // names go through safeName(); the third is a path, and its slashes would make safeName()
    // return an empty string. A refused name does not stop the call, it is passed on as an empty
    // value.
    return PathKeyFill::fill(kTable[index].form, value,
                             {safeName(getConsoleUserName()), account, getConsoleUserPath()});
}

// The table's cancel file is the application's too, and the application runs as the same user: a
// "3" there would stop its backup as well. The daemon's tools watch a file of their own, so that
// the daemon only ever stops the transfers it started.
QString NorvaneDaemonController::schedulerCancelFilePath() const {
    // The string is returned as stored, with no names filled in, so the entry has to be a complete
    // path. Its key differs from RSyncCancelFilePath, the table's entry at index 83.
    return TSLocalizedString("SchedulerRSyncCancelFilePath");
}

QString NorvaneDaemonController::applicationName() const {
    return TSLocalizedString("ApplicationName");
}

bool NorvaneDaemonController::isNorvaneApplication() const {
    // The match is exact, including case and spaces. Editing the ApplicationName string therefore
    // also switches pathForApplicationFile() from gNorvaneUserName to guserName.
    return applicationName() == QLatin1String("Norvane for Mac");
}
