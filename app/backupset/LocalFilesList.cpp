/*
 * Builds the paths of the local files table and works out the picture and label that go with a
 * path. ofThisMachine takes a snapshot of the places, and listing and picture lookup work from the
 * snapshot passed to them, though listing still reads the disk to see whether a folder exists and
 * what a volume holds. Paths are compared as plain strings, and the order of appending decides
 * which position a folder with two roles keeps.
 */
#include "LocalFilesList.h"

#include "HostPaths.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The places in the order the table lists them after the desktop, the home and the applications.
const QStringList kLaterKinds = {QStringLiteral("DOCUMENTS"), QStringLiteral("VIDEOS"),
                                 QStringLiteral("MUSIC"), QStringLiteral("PICTURES")};
const QString kApplicationsKey = QStringLiteral("ApplicationsPlacePath");

QString imageOfKind(const QString& kind) {
    if (kind == QLatin1String("DESKTOP"))
        return QStringLiteral("Desktop");
    if (kind == QLatin1String("DOCUMENTS"))
        return QStringLiteral("Documents");
    if (kind == QLatin1String("DOWNLOAD"))
        return QStringLiteral("Downloads");
    if (kind == QLatin1String("MUSIC"))
        return QStringLiteral("Music");
    if (kind == QLatin1String("PICTURES"))
        return QStringLiteral("Pictures");
    // VIDEOS ends here, and so does any kind without a case above.
    return QStringLiteral("Movies");
}

QString folderOfKind(const LocalFilesList::Places& places, const QString& kind) {
    for (const DefaultBackupSet::UserDir& dir : places.userDirs)
        if (dir.kind == kind)
            return dir.folder;
    return QString();
}

// Skips an empty path, one already listed and one that is no folder. A desktop folder that is the
// home itself thus gives one row, at the desktop's position.
void appendExisting(QStringList& list, const QString& folder) {
    if (!folder.isEmpty() && !list.contains(folder) && QFileInfo(folder).isDir())
        list.append(folder);
}

QString configuredApplications() {
    const QString value = TSLocalizedString(kApplicationsKey);
    // A lookup that gives back the key itself counts as no setting; appendExisting then skips the
    // empty path.
    return value == kApplicationsKey ? QString() : HostPaths::expand(value);
}

// A volume whose only entry is its Time Machine folder; hidden entries count only when shown.
bool holdsOnlyTimeMachineFolder(const QString& volume, const QStringList& timeMachineFolders,
                                bool showHidden) {
    if (!timeMachineFolders.contains(volume + "/Backups.backupdb"))
        return false;
    // System entries such as broken links count as content too. A volume with its backup folder
    // and one hidden file counts 1 and is left out, but with showHidden it counts 2 and is listed.
    QDir::Filters filter = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    if (showHidden)
        filter |= QDir::Hidden;
    return QDir(volume).entryList(filter).size() == 1;
}

} // namespace

LocalFilesList::Places LocalFilesList::ofThisMachine() {
    Places places;
    places.volumes = TSUtility::listMountedVolumesPaths();
    places.home = HostPaths::homeFolder();
    places.applications = configuredApplications();
    places.userDirs = DefaultBackupSet::userDirsOfRunningUser();
    places.timeMachineFolders = TSUtility::timeMachineFolders();
    return places;
}

QStringList LocalFilesList::listHomeDirectory(const Places& places, bool showHidden) {
    QStringList list;
    for (const QString& volume : places.volumes) {
        if (!holdsOnlyTimeMachineFolder(volume, places.timeMachineFolders, showHidden))
            list.append(volume);
    }
    appendExisting(list, folderOfKind(places, QStringLiteral("DESKTOP")));
    appendExisting(list, places.home);
    appendExisting(list, places.applications);
    for (const QString& kind : kLaterKinds)
        appendExisting(list, folderOfKind(places, kind));
    for (const QString& folder : places.timeMachineFolders)
        if (!list.contains(folder))
            list.append(folder);
    return list;
}

QString LocalFilesList::imageNameFor(const QString& path, const Places& places) {
    const QString clean = QDir::cleanPath(path);
    if (isTimeMachineFolder(clean))
        return QStringLiteral("timemachine");
    // The home is tested before the user's folders, so a user folder set to the home itself still
    // gets the home's picture.
    if (clean == QDir::cleanPath(places.home))
        return QStringLiteral("Home");
    for (const DefaultBackupSet::UserDir& dir : places.userDirs)
        if (clean == QDir::cleanPath(dir.folder))
            return imageOfKind(dir.kind);
    return QString();
}

bool LocalFilesList::isTimeMachineFolder(const QString& path) {
    return path.endsWith(QLatin1String("Backups.backupdb"));
}

QString LocalFilesList::timeMachineNameDisplay(const QStringList& rows, int row) {
    int found = 0;
    for (int index = 0; index < rows.size(); ++index) {
        const QString path = QDir::cleanPath(rows.at(index));
        const bool timeMachine = QFileInfo(path).fileName() == QLatin1String("Backups.backupdb");
        if (index == row) {
            if (!timeMachine)
                return {};
            // With rows "/", "/media/a/Backups.backupdb" and "/media/b/Backups.backupdb", row 1
            // has none before it and gets the plain name, while row 2 has one and becomes "Time
            // Machine backup - b".
            if (found == 0)
                return QStringLiteral("Time Machine backup");
            return QStringLiteral("Time Machine backup - %1")
                .arg(QFileInfo(QFileInfo(path).path()).fileName());
        }
        found += timeMachine ? 1 : 0;
    }
    // A row outside the list, such as -1 from an indexOf that found nothing, matches no index and
    // gets no name.
    return {};
}
