#pragma once

#include "ConfiguredPath.h"
#include "UninstallPlan.h"

#include <QSet>
#include <QString>

#include <optional>

// Puts the plan's steps together, one configuration key at a time: looks each key up, checks
// its value for what the step needs and leaves the step out, with the reason, when the value
// will not do.
class UninstallPlanBuilder {
public:
    using Kind = UninstallStep::Kind;

    explicit UninstallPlanBuilder(UninstallPlan& plan);

    void add(Kind kind, const QString& target, const QString& detail = QString());

    void progress();

    void disableUnit(const char* key);

    // The running copies of an installed program, by the program's full path.
    void killProgram(const char* key);

    void killTool(const char* key);

    // A tunnel program is shared with the rest of the machine: only the copy a pid file of ours
    // recorded is ours.
    void killRecorded(const char* pidKey, const char* nameKey);

    void privileged(const char* key);

    // The receipt's files of the install in the applications folder (InstallManifest::isOfInstall),
    // but for the receipt itself, which goes last so that an interrupted removal can be run again,
    // and the files other steps name.
    void installedFiles(const char* folderKey, const char* receiptKey);

    void loginItems();

    void userPath(const char* key);

    void userFolder(const QString& path);

    void uninstallRequest(const char* key);

    void resetSchedules(const char* key);

private:
    void leaveOut(const QString& key, const QString& reason);

    // The key's value; none for a missing or empty key.
    std::optional<QString> value(const char* key);

    std::optional<QString> programName(const char* key);

    std::optional<QString> absolutePath(const char* key);

    static bool isInside(const QString& path, const QString& folder);

    static bool isInsideUsersFolders(const QString& path);

    // A path of the user's own files: removed without privilege, and only inside the user's
    // folders, whatever the table says.
    std::optional<QString> ownPath(const char* key);

    UninstallPlan& mPlan;
    ConfiguredPath::Fillers mFill;
    QSet<QString> mPrivileged;
};
