/*
 * Fixes the order in which the system is taken off and only writes it down; nothing is removed
 * here. build() hands an empty plan to a builder, which appends a step for each usable key or
 * notes why the key was left out. The order carries meaning: the helper starts before the first
 * privileged removal and is closed after the last one, and the user's folders go after the kill
 * steps.
 */
#include "UninstallPlan.h"

#include "HostPaths.h"
#include "UninstallPlanBuilder.h"

#include <QDir>

using Kind = UninstallStep::Kind;

UninstallPlan UninstallPlan::build(const QString& helperPath) {
    UninstallPlan plan;
    UninstallPlanBuilder step(plan);
    step.add(Kind::Authorize, helperPath);
    step.disableUnit("DaemonUnloadCommand");
    step.disableUnit("WebDaemonUnloadCommand");
    step.killProgram("ApplicationExecName");
    step.progress();
    step.killProgram("MonitorExecName");
    step.progress();
    step.privileged("DaemonPlist");
    step.progress();
    step.privileged("WebDaemonPlist");
    step.progress();
    step.loginItems();
    step.progress();
    // Comes after the two plist steps, whose paths the builder has noted by now, so a manifest
    // that lists them too does not have them requested twice.
    step.installedFiles("ApplicationsFolder", "RecieptFilePath");
    step.progress();
    step.killProgram("WebManagementExecName");
    step.progress();
    step.uninstallRequest("UninstallerFilePath");
    step.add(Kind::Pause, QString());
    step.progress();
    step.userPath("ApplicationPreferenceFile");
    step.progress();
    step.userPath("MonitorUserDefaultsFile");
    step.progress();
    step.userPath("DaemonUserDefaultsFile");
    step.progress();
    step.privileged("RecieptFilePath");
    step.progress();
    step.userPath("ShortcutPath");
    step.killTool("ExecuterPath");
    step.killTool("ExecuterPathOrka");
    step.killRecorded("STunnelPIDName", "STunnelName");
    step.resetSchedules("SchedulerSettingsFile");
    step.killTool("SchedulerExecuterPath");
    step.killRecorded("SchedulerSTunnelPIDName", "SchedulerSTunnelName");
    step.killRecorded("LDBListingSSLPIDFile", "SchedulerSTunnelName");
    step.resetSchedules("SchedulerSettingsFile");
    step.loginItems();
    step.progress();
    step.userPath("SchedulerState");
    step.progress();
    step.userPath("SchedulerLoginInfo");
    step.progress();
    step.userPath("LoginInfo");
    step.progress();
    step.userPath("ApplicationStatusPath");
    step.progress();
    step.killProgram("DaemonExecName");
    step.killProgram("WebManagementExecName");
    // Last, with every program of the user stopped, the user's folders whole.
    step.userFolder(HostPaths::applicationSupportFolder());
    // Cleaned first, because userFolder() compares the text of the path with the user's folders
    // and does not clean it.
    step.userFolder(QDir::cleanPath(HostPaths::configHome() + "/norvane"));
    step.add(Kind::EndHelper, QString());
    return plan;
}

QStringList UninstallPlan::removals() const {
    QStringList paths;
    for (const UninstallStep& step : mSteps) {
        // A login item's target, for example, is the program's path and not what that step
        // removes, so it is not listed.
        if (step.kind == Kind::PrivilegedRemove || step.kind == Kind::RemoveUserPath)
            paths << step.target;
    }
    return paths;
}
