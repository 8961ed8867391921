/*
 * Takes one backup from request to stored file and returns a message at the first step that fails.
 * The set and the state file are written first, the controller turns them into a request, and the
 * daemon started after that has to carry it out. The scheduler state marks the progress: 0 before
 * the request, 2 after it, 0 again at the end.
 */
#include "BackupNowRun.h"

#include "DaemonWorld.h"
#include "NorvaneSchedulerController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Every file the account holds, so a file stored in the wrong place shows where it went.
QString accountListing(StandinWorld& world) {
    const QString root = world.stored("alice_c", QString());
    QStringList files;
    // Hidden files must be asked for by flag, or the iterator would leave them out of the listing.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    return files.join(", ");
}

} // namespace

QString backupNowReaches(StandinWorld& world, const QString& folder) {
    const QString setFile = QDir::cleanPath(
        NorvaneSchedulerController::pathForApplicationFile(NorvaneSchedulerController::kBackupsetPath)
            .replace("%@", "alice"));
    const QString file = world.makeFile("home/alice/Set/report.txt", "quarterly figures");
    // The chain stops at the first failure. Writing 0 keeps a 2 left by an earlier run from
    // passing the check after backupNow().
    if (!QDir().mkpath(QFileInfo(setFile).path()) ||
        !PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")}) ||
        !QDir().mkpath(QFileInfo(schedulerStateFile()).path()) ||
        !tessaryExtension::saveToFile("0", schedulerStateFile()))
        return "the backup set or the scheduler state could not be written";
    NorvaneSchedulerController monitor;
    monitor.backupNow();
    if (schedulerStateCode() != "2" || !monitor.isCondifugeredBackupNowItem())
        return "the recorded login names no account and set";

    DaemonRun daemon(world);
    // For the folder Docs the name is "/Docs" followed directly by the path from makeFile(), with
    // no separator added.
    const QString stored = world.stored("alice_c", folder.isEmpty() ? file : "/" + folder + file);
    // The transfer may write the file in place: it is whole only once it holds every byte.
    if (!waitFor([&] { return fileContents(stored) == "quarterly figures"; }, 180)) {
        if (QFileInfo::exists(stored))
            return stored + " holds other bytes: " + QString::fromUtf8(fileContents(stored));
        return stored + " never came; the account holds " + accountListing(world) + "; " +
               scheduleSessionText();
    }
    // Stored bytes do not yet mean a finished run, so state and session text are awaited in turn,
    // each with its own limit.
    if (!waitFor([] { return schedulerStateCode() == "0"; }, 60) ||
        !waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 60))
        return "the run did not end well: " + scheduleSessionText();
    return QString();
}
