/*
 * Adds a started backup to the backup fixture and gives tests access to what a run leaves behind:
 * its session log, the trace file and the status entry. The helpers read their file again on every
 * call, so they show the state at that moment.
 */
#pragma once

#include "BackupShell.h"
#include "OperationStatusFile.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

// A started backup of a logged-in classic account, whose engines the tests stand in for.
class RunShell : public BackupShell {
protected:
    void SetUp() override {
        BackupShell::SetUp();
        // A skip in the base only leaves the base's own function, so it has to be asked for here
        // before the controller is used.
        if (IsSkipped())
            return;
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        // Forgets what the start itself recorded, so tests count only what happens afterwards.
        windows.calls.clear();
        windows.progressStates.clear();
    }

    QString sessionLog() {
        return QString::fromUtf8(bytesOf(controller().interactiveRun().mSessionFilePath));
    }
    QString traceLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }
    QString interactiveUser() {
        return OperationStatusFile(
                   controller().pathForApplicationFile(NorvaneforMacController::kApplicationStatusPath))
            .runningUser(OperationStatusFile::Entry::Interactive);
    }
};
