#include "BackupNowRun.h"

#include "DaemonWorld.h"
#include "NorvaneSchedulerController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

QString backupNowReaches(StandinWorld& world, const QString& folder) {
    const QString setFile = QDir::cleanPath(
        NorvaneSchedulerController::pathForApplicationFile(NorvaneSchedulerController::kBackupsetPath)
            .replace("%@", "alice"));
    const QString file = world.makeFile("home/alice/Set/report.txt", "quarterly figures");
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
    // The whole source path is kept in the storage; folder "pc" puts "/pc" in front of it.
    const QString stored = world.stored("alice_c", folder.isEmpty() ? file : "/" + folder + file);
    if (!waitFor([&] { return QFileInfo::exists(stored); }, 180))
        return stored + " never came: " + scheduleSessionText();
    if (fileContents(stored) != "quarterly figures")
        return stored + " holds other bytes";
    // The bytes can arrive before the run is over, so its end is awaited separately.
    if (!waitFor([] { return schedulerStateCode() == "0"; }, 60) ||
        !waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 60))
        return "the run did not end well: " + scheduleSessionText();
    return QString();
}
