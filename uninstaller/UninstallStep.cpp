/*
 * Puts a step into one line of text, for the dry run's record and for the failed steps shown to
 * the user; it runs nothing.
 */
#include "UninstallStep.h"

#include "ServiceJobs.h"

QString UninstallStep::describe() const {
    switch (kind) {
    case Kind::Authorize:
        return "pkexec " + target;
    case Kind::DisableUnit:
        return "systemctl " + ServiceJobs::userDisableArguments(target).join(' ');
    case Kind::Kill:
        return "kill " + target;
    case Kind::KillRecorded:
        return "kill the " + detail + " recorded in " + target;
    case Kind::PrivilegedRemove:
        return "helper " + target;
    case Kind::RemoveLoginItem:
        return "login item " + target;
    case Kind::RemoveUserPath:
        return "remove " + target;
    case Kind::WriteUninstallRequest:
        return "request KILLDAEMON " + target;
    case Kind::Pause:
        // The length is fixed text, not read from the step, so it has to change together with the
        // pause itself.
        return "pause 1 s";
    case Kind::ResetSchedules:
        return "reset schedules " + target;
    case Kind::Progress:
        return "progress";
    case Kind::EndHelper:
        return "end helper";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler that checks enum switches can point out a new kind.
    return QString();
}
