#pragma once

#include "BackupSetServices.h"

// The backup set's controller calls, answered with nothing: for tests of the set alone.
struct QuietBackupSetServices : BackupSetServices {
    void trace(const QString&) override {}
    void initializeListing() override {}
    void showFirstLoginNotice(const QStringList&) override {}
    void createScheduleForDefaultBackupSet() override {}
    void writeWebManagementState(bool, const QString&) override {}
    void reloadBackupSetTable() override {}
    void saveBackupSetForSizeCalculation() override {}
    void pathsAddedToBackupSet(const QStringList&) override {}
};
