#pragma once

#include "BackupSet.h"
#include "OperationStatusFile.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

// A started backup of a logged-in classic account, whose engines the tests stand in for.
class RunShell : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        if (IsSkipped())
            return;
        fillSession("alice", false);
        ASSERT_TRUE(controller().onLoginSuccess());
        controller().setWindows(&windows);
        file = root.path("home/alice/Documents/a.txt");
        writeBytes(file, "a file\n");
        controller().backupSet().setSelectedFilePaths({file});
        QuotaFile(controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath))
            .store(100, 20);
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        windows.calls.clear();
        windows.progressStates.clear();
    }
    void TearDown() override {
        if (!IsSkipped())
            controller().setWindows(nullptr);
        ShellWorld::TearDown();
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

    RecordingWindows windows;
    // The backup set of the run.
    QString file;
};
