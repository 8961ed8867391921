#pragma once

#include <QList>
#include <QString>

// One step of the removal, in the order the plan gives. The privileged steps go to the helper
// that pkexec started; every other step runs as the user, on the user's own files and processes.
struct UninstallStep {
    enum class Kind {
        // Start the privileged helper through pkexec (target: the helper's path).
        Authorize,
        // systemctl --user disable --now of the unit (target: the unit's name).
        DisableUnit,
        // Stop the user's processes running the program (target: its absolute path).
        Kill,
        // Stop the process recorded in a pid file when it still runs the program named (target:
        // the pid file, detail: the program's file name).
        KillRecorded,
        // One installed file, removed by the helper (target: its path as the manifest lists it).
        PrivilegedRemove,
        // The user's autostart entries of the program (target: the program's path).
        RemoveLoginItem,
        // One of the user's files or folders (target: its absolute path).
        RemoveUserPath,
        // The request that makes the daemon end itself (target: the request file).
        WriteUninstallRequest,
        // Give the daemon a second to act on the request.
        Pause,
        // The scheduled jobs that were in progress are no longer (target: the Schedules archive).
        ResetSchedules,
        // The wizard's bar advances.
        Progress,
        // Close the helper's input, which ends it.
        EndHelper
    };

    Kind kind = Kind::Progress;
    QString target;
    QString detail;

    // One line naming the step and what it acts on, as the dry run records it.
    QString describe() const;
};

using UninstallSteps = QList<UninstallStep>;
