/*
 * Passes each menu command by name to one shared function that records and announces it.
 */
#include "NorvaneSchedulerController.h"

#include "TSLogger.h"

void NorvaneSchedulerController::manageSchedules() {
    receive(QStringLiteral("manageSchedules"));
}

void NorvaneSchedulerController::showErrorReport() {
    receive(QStringLiteral("showErrorReport"));
}

void NorvaneSchedulerController::backupNow() {
    receive(QStringLiteral("backupNow"));
}

void NorvaneSchedulerController::receive(const QString& command) {
    TSLogger::logMonitorTrace(QString("Scheduler window command %1").arg(command));
    // Appended before the signal, so a connected slot already finds the command last in
    // commands().
    mCommands.append(command);
    emit commandReceived(command);
}
