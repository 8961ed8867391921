#include "UninstallPlan.h"

#include "HostPaths.h"
#include "PathKeyFill.h"
#include "PathTemplate.h"
#include "ServiceJobs.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <optional>

using Kind = UninstallStep::Kind;
using Form = PathKeyFill::Form;

class UninstallPlanBuilder {
public:
    explicit UninstallPlanBuilder(UninstallPlan& plan) : mPlan(plan) {
        const QString user = HostPaths::userName();
        mFill.console = PathTemplate::isPlainName(user) ? user : QString();
        mFill.home = HostPaths::homeFolder();
    }

    void add(Kind kind, const QString& target, const QString& detail = QString()) {
        mPlan.mSteps.append({kind, target, detail});
    }

    void progress() { add(Kind::Progress, QString()); }

    void disableUnit(const char* key) {
        if (const std::optional<QString> unit = value(key)) {
            if (ServiceJobs::isUnitName(*unit))
                add(Kind::DisableUnit, *unit);
            else
                leaveOut(key, "not a unit name: " + *unit);
        }
    }

    // The running copies of an installed program, by the program's full path.
    void killProgram(const char* key) {
        if (const std::optional<QString> name = programName(key))
            add(Kind::Kill, QDir::cleanPath(HostPaths::programsFolder() + "/" + *name));
    }

    void killTool(const char* key) {
        if (const std::optional<QString> path = absolutePath(key, Form::Plain))
            add(Kind::Kill, *path);
    }

    // A tunnel program is shared with the rest of the machine: only the copy a pid file of ours
    // recorded is ours.
    void killRecorded(const char* pidKey, Form form, const char* nameKey) {
        const std::optional<QString> pidFile = absolutePath(pidKey, form);
        const std::optional<QString> name = programName(nameKey);
        if (pidFile && name)
            add(Kind::KillRecorded, *pidFile, *name);
    }

    void privileged(const char* key) {
        if (const std::optional<QString> path = absolutePath(key, Form::Plain)) {
            add(Kind::PrivilegedRemove, *path);
            mPrivileged.insert(*path);
        }
    }

    // The receipt's files below the applications folder, but for the receipt itself, which goes
    // last so that an interrupted removal can be run again, and the files other steps name.
    void installedFiles(const char* folderKey, const char* receiptKey) {
        const std::optional<QString> folder = absolutePath(folderKey, Form::Plain);
        const std::optional<QString> receipt = absolutePath(receiptKey, Form::Plain);
        if (!folder || !receipt)
            return;
        QFile file(*receipt);
        if (!file.open(QIODevice::ReadOnly)) {
            leaveOut(folderKey, "the receipt cannot be read: " + *receipt);
            return;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!isUsablePath(line) || line == *receipt || mPrivileged.contains(line))
                continue;
            if (line.startsWith(*folder + "/")) {
                add(Kind::PrivilegedRemove, line);
                mPrivileged.insert(line);
            }
        }
    }

    void loginItems() {
        for (const char* key : {"ApplicationExecPath", "MonitorExecPath"}) {
            if (const std::optional<QString> path = absolutePath(key, Form::Plain))
                add(Kind::RemoveLoginItem, *path);
        }
    }

    void userPath(const char* key, Form form = Form::Plain) {
        if (const std::optional<QString> path = ownPath(key, form))
            add(Kind::RemoveUserPath, *path);
    }

    void userFolder(const QString& path) {
        if (isInsideUsersFolders(path))
            add(Kind::RemoveUserPath, path);
        else
            leaveOut(path, "outside the user's folders");
    }

    void uninstallRequest(const char* key) {
        if (const std::optional<QString> path = ownPath(key, Form::Plain))
            add(Kind::WriteUninstallRequest, *path);
    }

    void resetSchedules(const char* key) {
        if (const std::optional<QString> path = ownPath(key, Form::Plain))
            add(Kind::ResetSchedules, *path);
    }

private:
    void leaveOut(const QString& key, const QString& reason) {
        const QString problem = key + ": " + reason;
        mPlan.mProblems.append(problem);
        TraceSink::trace("Uninstall plan leaves out " + problem);
    }

    // The key's value; none for a missing or empty key.
    std::optional<QString> value(const char* key) {
        const QString name = QString::fromLatin1(key);
        const QString found = TSLocalizedString(name);
        if (found == name) {
            leaveOut(name, "missing in the configuration");
            return std::nullopt;
        }
        if (found.trimmed().isEmpty()) {
            leaveOut(name, "empty in the configuration");
            return std::nullopt;
        }
        return found;
    }

    std::optional<QString> programName(const char* key) {
        const std::optional<QString> name = value(key);
        if (name && !PathTemplate::isPlainName(*name)) {
            leaveOut(key, "not a program name: " + *name);
            return std::nullopt;
        }
        return name;
    }

    static bool isUsablePath(const QString& path) {
        return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path && path != "/" &&
               !path.contains('\n') && !path.contains('\r') && !path.contains(QChar(0));
    }

    std::optional<QString> absolutePath(const char* key, Form form) {
        const std::optional<QString> format = value(key);
        if (!format)
            return std::nullopt;
        if (form == Form::Console && mFill.console.isEmpty()) {
            leaveOut(key, "the user's name cannot be part of a path");
            return std::nullopt;
        }
        const QString filled = PathKeyFill::fill(form, *format, mFill);
        const QString path = QDir::cleanPath(filled);
        if (!isUsablePath(path) || filled.contains(PathTemplate::kPlaceholder)) {
            leaveOut(key, "not an absolute path: " + filled);
            return std::nullopt;
        }
        return path;
    }

    static bool isInside(const QString& path, const QString& folder) {
        return !folder.isEmpty() && folder != "/" && path.startsWith(QDir::cleanPath(folder) + "/");
    }

    static bool isInsideUsersFolders(const QString& path) {
        return isInside(path, HostPaths::homeFolder()) || isInside(path, HostPaths::dataHome()) ||
               isInside(path, HostPaths::configHome());
    }

    // A path of the user's own files: removed without privilege, and only inside the user's
    // folders, whatever the table says.
    std::optional<QString> ownPath(const char* key, Form form) {
        const std::optional<QString> path = absolutePath(key, form);
        if (path && !isInsideUsersFolders(*path)) {
            leaveOut(key, "outside the user's folders: " + *path);
            return std::nullopt;
        }
        return path;
    }

    UninstallPlan& mPlan;
    PathKeyFill::Values mFill;
    QSet<QString> mPrivileged;
};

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
    step.installedFiles("ApplicationsFolder", "RecieptFilePath");
    step.progress();
    step.killProgram("WebManagementExecName");
    step.progress();
    step.uninstallRequest("UninstallerFilePath");
    step.add(Kind::Pause, QString());
    step.progress();
    step.userPath("ApplicationPreferenceFile", Form::Home);
    step.progress();
    step.userPath("MonitorUserDefaultsFile", Form::Home);
    step.progress();
    step.userPath("DaemonUserDefaultsFile", Form::Home);
    step.progress();
    step.privileged("RecieptFilePath");
    step.progress();
    step.userPath("ShortcutPath", Form::Console);
    step.killTool("ExecuterPath");
    step.killTool("ExecuterPathOrka");
    step.killRecorded("STunnelPIDName", Form::Console, "STunnelName");
    step.resetSchedules("SchedulerSettingsFile");
    step.killTool("SchedulerExecuterPath");
    step.killRecorded("SchedulerSTunnelPIDName", Form::Plain, "SchedulerSTunnelName");
    step.killRecorded("LDBListingSSLPIDFile", Form::Plain, "SchedulerSTunnelName");
    step.resetSchedules("SchedulerSettingsFile");
    step.loginItems();
    step.progress();
    step.userPath("SchedulerState");
    step.progress();
    step.userPath("SchedulerLoginInfo");
    step.progress();
    step.userPath("LoginInfo", Form::Console);
    step.progress();
    step.userPath("ApplicationStatusPath");
    step.progress();
    step.killProgram("DaemonExecName");
    step.killProgram("WebManagementExecName");
    // Last, with every program of the user stopped, the user's folders whole.
    step.userFolder(HostPaths::applicationSupportFolder());
    step.userFolder(QDir::cleanPath(HostPaths::configHome() + "/norvane"));
    step.add(Kind::EndHelper, QString());
    return plan;
}

QStringList UninstallPlan::removals() const {
    QStringList paths;
    for (const UninstallStep& step : mSteps) {
        if (step.kind == Kind::PrivilegedRemove || step.kind == Kind::RemoveUserPath)
            paths << step.target;
    }
    return paths;
}
