#pragma once

#include "BackupSet.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"

// A logged-in classic account with one file in its backup set and room in its quota, against
// scripted windows: what the backup button needs before it starts.
class BackupShell : public ShellWorld {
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
        setQuota(100, 20);
    }
    void TearDown() override {
        if (!IsSkipped())
            controller().setWindows(nullptr);
        ShellWorld::TearDown();
    }

    void setQuota(double total, double used) {
        QuotaFile(controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath))
            .store(total, used);
    }

    RecordingWindows windows;
    // The backup set of the run.
    QString file;
};
