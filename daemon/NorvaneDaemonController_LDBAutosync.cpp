/*
 * Autosync entry points that write one trace line, do nothing or return an empty list; only the
 * path check takes a decision.
 */
#include "NorvaneDaemonController.h"

#include "TSBackupProgressLogger.h"

void NorvaneDaemonController::performAutosync() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace("Start of performAutosync", false);
}

void NorvaneDaemonController::performAutosyncForTimeMachine() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace("Not Backup Operation\n", false);
}

void NorvaneDaemonController::deleteFiles(const QStringList&) {}

QStringList NorvaneDaemonController::urlForUser(const QString&, const QString&, const QString&,
                                                const QStringList&, int, bool) {
    return {};
}

bool NorvaneDaemonController::canDeleteFile(const QString& path) {
    // Refused for a ';' or '=' anywhere, or for exactly equalling a listed text: "a;b" and "./"
    // both give false.
    static const QStringList refused{"", ".", "..", "./", "./.", "././"};
    return !path.contains(';') && !path.contains('=') && !refused.contains(path);
}
