/*
 * Turns configuration keys into plan steps, with one chain of checks behind the public methods.
 * value() looks a key up, programName() and absolutePath() test its form, and ownPath() also
 * demands a place inside the user's folders. The check that fails records the problem and gives
 * back nothing, so a caller only has to skip its step. The paths already asked of the helper are
 * remembered across calls, which makes the order of privileged() and installedFiles() matter.
 */
#include "UninstallPlanBuilder.h"

#include "ConfiguredPath.h"
#include "HostPaths.h"
#include "InstallManifest.h"
#include "PathTemplate.h"
#include "ServiceJobs.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QDir>

UninstallPlanBuilder::UninstallPlanBuilder(UninstallPlan& plan) : mPlan(plan) {
    const QString user = HostPaths::userName();
    // An unusable name becomes an empty one, which absolutePath() takes as the sign to refuse keys
    // with a place for the user's name; the other keys still work.
    mFill.desktopUser = PathTemplate::isPlainName(user) ? user : QString();
    mFill.home = HostPaths::homeFolder();
    // The account's places are the account's files, which go with the user's folders as a
    // whole: a value still holding its place is no single path to remove.
    mFill.account = PathTemplate::kPlaceholder;
}

void UninstallPlanBuilder::add(Kind kind, const QString& target, const QString& detail) {
    mPlan.mSteps.append({kind, target, detail});
}

void UninstallPlanBuilder::progress() {
    add(Kind::Progress, QString());
}

void UninstallPlanBuilder::disableUnit(const char* key) {
    if (const std::optional<QString> unit = value(key)) {
        if (ServiceJobs::isUnitName(*unit))
            add(Kind::DisableUnit, *unit);
        else
            leaveOut(key, "not a unit name: " + *unit);
    }
}

void UninstallPlanBuilder::killProgram(const char* key) {
    if (const std::optional<QString> name = programName(key))
        add(Kind::Kill, QDir::cleanPath(HostPaths::programsFolder() + "/" + *name));
}

void UninstallPlanBuilder::killTool(const char* key) {
    if (const std::optional<QString> path = absolutePath(key))
        add(Kind::Kill, *path);
}

void UninstallPlanBuilder::killRecorded(const char* pidKey, const char* nameKey) {
    // Both keys are looked up before either is tested, so when both are bad the plan reports both.
    const std::optional<QString> pidFile = absolutePath(pidKey);
    const std::optional<QString> name = programName(nameKey);
    if (pidFile && name)
        add(Kind::KillRecorded, *pidFile, *name);
}

void UninstallPlanBuilder::privileged(const char* key) {
    if (const std::optional<QString> path = absolutePath(key)) {
        add(Kind::PrivilegedRemove, *path);
        // Remembered so that installedFiles(), called later, passes over this path.
        mPrivileged.insert(*path);
    }
}

void UninstallPlanBuilder::installedFiles(const char* folderKey, const char* receiptKey) {
    const std::optional<QString> folder = absolutePath(folderKey);
    const std::optional<QString> receipt = absolutePath(receiptKey);
    // No report here: absolutePath() has already recorded the reason for whichever key failed.
    if (!folder || !receipt)
        return;
    InstallManifest manifest;
    QString error;
    if (!manifest.read(*receipt, &error)) {
        // Without a readable manifest no installed file is requested through this call, and the
        // reason stands under the folder's key.
        leaveOut(folderKey, error);
        return;
    }
    for (const QString& file : manifest.files()) {
        // With the folder /usr and an empty root, /usr/bin/a and /etc/a pass and /opt/a is
        // skipped. A file listed twice is requested once, since its first turn puts it in
        // mPrivileged.
        if (file == *receipt || mPrivileged.contains(file) || !manifest.isOfInstall(file, *folder))
            continue;
        add(Kind::PrivilegedRemove, file);
        mPrivileged.insert(file);
    }
}

void UninstallPlanBuilder::loginItems() {
    for (const char* key : {"ApplicationExecPath", "MonitorExecPath"}) {
        if (const std::optional<QString> path = absolutePath(key))
            add(Kind::RemoveLoginItem, *path);
    }
}

void UninstallPlanBuilder::userPath(const char* key) {
    if (const std::optional<QString> path = ownPath(key))
        add(Kind::RemoveUserPath, *path);
}

// Takes a path that is not a key's value, so it must arrive absolute and clean; the path itself
// stands in for the key in the report.
void UninstallPlanBuilder::userFolder(const QString& path) {
    if (isInsideUsersFolders(path))
        add(Kind::RemoveUserPath, path);
    else
        leaveOut(path, "outside the user's folders");
}

void UninstallPlanBuilder::uninstallRequest(const char* key) {
    if (const std::optional<QString> path = ownPath(key))
        add(Kind::WriteUninstallRequest, *path);
}

void UninstallPlanBuilder::resetSchedules(const char* key) {
    if (const std::optional<QString> path = ownPath(key))
        add(Kind::ResetSchedules, *path);
}

void UninstallPlanBuilder::leaveOut(const QString& key, const QString& reason) {
    const QString problem = key + ": " + reason;
    mPlan.mProblems.append(problem);
    TraceSink::trace("Uninstall plan leaves out " + problem);
}

std::optional<QString> UninstallPlanBuilder::value(const char* key) {
    const QString name = QString::fromLatin1(key);
    const QString found = TSLocalizedString(name);
    // The lookup answers a missing key with the key's own text, so a value that happens to equal
    // its key counts as missing too.
    if (found == name) {
        leaveOut(name, "missing in the configuration");
        return std::nullopt;
    }
    // Trimmed for the test alone: a value with blanks around it is returned as it stands.
    if (found.trimmed().isEmpty()) {
        leaveOut(name, "empty in the configuration");
        return std::nullopt;
    }
    return found;
}

std::optional<QString> UninstallPlanBuilder::programName(const char* key) {
    const std::optional<QString> name = value(key);
    if (name && !PathTemplate::isPlainName(*name)) {
        leaveOut(key, "not a program name: " + *name);
        return std::nullopt;
    }
    return name;
}

std::optional<QString> UninstallPlanBuilder::absolutePath(const char* key) {
    const std::optional<QString> format = value(key);
    if (!format)
        return std::nullopt;
    // Tested before filling, because an empty name could turn /a/<name>/b into /a//b, which
    // cleanPath() makes /a/b: a valid path to another place.
    if (ConfiguredPath::slotsOf(QString::fromLatin1(key)).contains(ConfiguredPath::Slot::DesktopUser) &&
        mFill.desktopUser.isEmpty()) {
        leaveOut(key, "the user's name cannot be part of a path");
        return std::nullopt;
    }
    const QString filled = ConfiguredPath::resolve(QString::fromLatin1(key), mFill);
    const QString path = QDir::cleanPath(filled);
    // The cleaned path must be plain, while the placeholder is sought in the text before cleaning.
    // A value that still holds it has a place nobody filled.
    if (!InstallManifest::isPlainAbsolute(path) || filled.contains(PathTemplate::kPlaceholder)) {
        leaveOut(key, "not an absolute path: " + filled);
        return std::nullopt;
    }
    return path;
}

bool UninstallPlanBuilder::isInside(const QString& path, const QString& folder) {
    // The added slash keeps neighbours out: for /home/ann, /home/ann/x is inside, but /home/anna/x
    // and /home/ann itself are not. An empty folder has to be refused first, as it would leave "/"
    // as the prefix, which fits every absolute path.
    return !folder.isEmpty() && folder != "/" && path.startsWith(QDir::cleanPath(folder) + "/");
}

bool UninstallPlanBuilder::isInsideUsersFolders(const QString& path) {
    return isInside(path, HostPaths::homeFolder()) || isInside(path, HostPaths::dataHome()) ||
           isInside(path, HostPaths::configHome());
}

std::optional<QString> UninstallPlanBuilder::ownPath(const char* key) {
    const std::optional<QString> path = absolutePath(key);
    // absolutePath() has cleaned the path, so no ".." can carry it out of a folder whose prefix it
    // matches.
    if (path && !isInsideUsersFolders(*path)) {
        leaveOut(key, "outside the user's folders: " + *path);
        return std::nullopt;
    }
    return path;
}
