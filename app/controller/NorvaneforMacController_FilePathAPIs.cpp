/*
 * Turns the application's numeric file indexes into paths. An index picks a row of the table,
 * whose key is resolved with the current user, home folder and account, and the row's way decides
 * whether the result is standardised. An index or account that can't name a file gives an empty
 * string instead of a path. Code that is going to write takes the stricter lookup, which lets only
 * absolute paths through.
 */
#include "NorvaneforMacController.h"

#include "BrandIdentity.h"
#include "ConfiguredPath.h"
#include "DictionaryFile.h"
#include "HostPaths.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDir>

#include <array>

namespace {

// Whether the filled value is standardised ("~" expanded, "." and ".." resolved). Which places
// take the desktop user, the home folder or the account is the key's (ConfiguredPath), as in the
// daemon's table, so that a key names one file for every program.
enum class Way { Kept, Standardised, Empty };

// One row of the table. Its position is the index callers pass, so a row added or removed in the
// middle would shift every later index to another file.
struct Entry {
    const char* key;
    Way way;
};

// V and N have the same effect here, as do S and U; the letter makes no difference to how a path
// is resolved.
constexpr Way V = Way::Kept;
constexpr Way N = Way::Kept;
constexpr Way S = Way::Standardised;
constexpr Way U = Way::Standardised;

// Index -> configuration key; the key, not the index, is what the other programs share.
constexpr std::array<Entry, 69> kTable = {{
    {"ApplicationRootFolderPath", V},
    {"ApplicationUserFolderPath", S},
    {"DeamonPreferencePath", V},
    {"ShortcutPreferencePath", S},
    {"ShortcutPath", S},
    {"SourceAFilePath", U},
    {"SourceBFilePath", U},
    {"Engine1ErrorPath", U},
    {"Engine2ErrorPath", U},
    {"NodeChecklistPath", N},
    {"BackupsetPath", N},
    {"ApplicationStatusPath", V},
    {"MultiplePCStateFilePath", V},
    {"InteractiveTraceFilePath", V},
    {"MonitorTraceFilePath", V},
    {"DaemonTraceFilePath", V},
    {"InteractiveSessionLog", V},
    {"ScheduledBackupLog", V},
    {"UserDetailsPath", N},
    {"LoginDetailsFilePath", U},
    {"LogsFolderPath", V},
    {"SessionLogsFolderPath", V},
    {"InteractiveBackupFolderPath", U},
    {"InteractiveBackupProgressFilePath", U},
    {"InteractiveBackupRequestListA", U},
    {"InteractiveBackupRequestListB", U},
    {"InteractiveBackupRequestIncrementListA", U},
    {"InteractiveBackupRequestIncrementListB", U},
    {"InteractiveBackupRequestSizeA", U},
    {"InteractiveBackupRequestSizeB", U},
    {"LoginCheckilePath", U},
    {"LastUserLoginDetailsFilePath", S},
    {"UserFolder", U},
    {"RootUserFolder", N},
    {"LoginInfo", S},
    {"STunnelRelativePath", V},
    {"STunnelPath", S},
    {"STunnelConfName", S},
    {"STunnelPIDName", S},
    {"BandwidthThrottleFilePath", U},
    {"BandwidthThrottleFilePathForOrka", U},
    {"SchedulerSettingsFile", V},
    {"SchedulerState", V},
    {"RemoteEnumerationFileListPath", S},
    {"LDBFolder", N},
    {"LDBDetailsFilePath", N},
    {"LDBTempFolderPath", N},
    {"BGFilePath", S},
    {"BackupsetSizePath", U},
    {"BackupsetSizeFlagPath", U},
    {"SyncErrorFile", U},
    {"SyncCommandOutput", U},
    {"TempFile", U},
    {"TempFileOne", U},
    {"", Way::Empty},
    {"", Way::Empty},
    {"ProxySetting", S},
    {"LoggedInUserNamesListPath", V},
    {"EncryptionKeyPath", U},
    {"DefaultKeyPath", U},
    {"TempEncryptionKeyPath", U},
    {"DecryptionKeyPath", U},
    {"OrkaUserDetails", U},
    {"RSyncCancelFilePath", S},
    {"WebManagementLogFilePath", V},
    {"ApplicationBandwidthThrottleForRestore", N},
    {"EncPrefKeyPath", S},
    {"EncKeyPath", U},
    {"CDPFilePath", N},
}};

// "~" is the user's home; the rest is QDir's standardising.
QString standardised(const QString& path) {
    // Only a leading "~" alone or before a slash is expanded: with the home folder /Users/x,
    // "~/a/../b" becomes /Users/x/b, while "~y/b" keeps its tilde. The cleaning works on the text
    // alone, so links are not followed and the file need not exist.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(HostPaths::homeFolder() + path.mid(1));
    return QDir::cleanPath(path);
}

} // namespace

unsigned NorvaneforMacController::applicationFileCount() {
    return unsigned(kTable.size());
}

// An index past the end gives a null string; the two reserved rows, 54 and 55, give an empty one.
QString NorvaneforMacController::keyForApplicationFile(unsigned index) {
    return index < kTable.size() ? QString::fromLatin1(kTable[index].key) : QString();
}

QString NorvaneforMacController::pathForApplicationFile(unsigned index) const {
    // The range is tested first, so the table is never read beyond its last row, 68.
    if (index >= kTable.size() || kTable[index].way == Way::Empty)
        return QString("");
    const QString key = QString::fromLatin1(kTable[index].key);
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = HostPaths::homeFolder();
    // Read from the session at each call, so the same index can name another file once the account
    // changes; a path should not be kept across logins.
    fillers.account = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    // An account name that could leave its folder names no file at all.
    if (ConfiguredPath::takesAccount(key) && !PathTemplate::isPlainName(fillers.account))
        return QString("");
    const QString path = ConfiguredPath::resolve(key, fillers);
    return kTable[index].way == Way::Standardised ? standardised(path) : path;
}

// Callers test the result for emptiness before writing. A relative path would otherwise be taken
// from the process's working directory, so it is logged and refused, as is an empty one.
QString NorvaneforMacController::writablePathForApplicationFile(unsigned index) const {
    const QString path = pathForApplicationFile(index);
    if (QDir::isAbsolutePath(path))
        return path;
    TSLogger::logInteractiveTrace(
        QString("No file of index %1 is written: the configuration gives no path for it (%2)")
            .arg(index)
            .arg(path));
    return QString();
}

OrkaKeyFiles NorvaneforMacController::orkaKeyFiles() const {
    return OrkaKeyFiles({pathForApplicationFile(kEncKeyPath), pathForApplicationFile(kEncPrefKeyPath),
                         pathForApplicationFile(kDefaultKeyPath)});
}

QString NorvaneforMacController::applicationName() const {
    return TSLocalizedString(QStringLiteral("ApplicationName"));
}

bool NorvaneforMacController::isNorvaneApplication() const {
    return BrandIdentity::isNorvaneApplication();
}

// The file is read anew at each call. A missing key gives an empty string that is not null, just
// like a value stored empty, so callers can't tell the two apart.
QString NorvaneforMacController::loginDetailForKey(const QString& key) const {
    const QString value =
        DictionaryFile(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read().value(key).toString();
    return value.isNull() ? QString("") : value;
}
