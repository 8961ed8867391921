#pragma once

#include "HelperCommandRunner.h"

#include <QSet>
#include <QString>

// The privileged half of the uninstaller: runs as root, and removes installed files only. What
// it may remove is the install manifest (InstallManifest) of the tree the helper's own program
// lies in, found by the install's layout from the program's folder (never from the environment or
// a request), and trusted only when it is a regular file of the helper's own user that no one
// else may write, in folders that only root or that user may change. Of its lines, only files
// below the install's prefix or in the configuration folder that goes with it count. A request is one exact
// absolute path the manifest lists:
// "", a relative path, "/", a path with "." or ".." in it, or any path the manifest does not list
// is refused, and nothing is removed for it. A listed path is removed without following a link,
// neither on the way to it (a folder swapped for a link that leads elsewhere is refused) nor
// at its end (a link is removed itself). Then the folders of the install's own that it leaves empty
// are removed too: the manifest's own folder and what lies below it, and the folders the manifest
// names as made by the install, below its prefix (never the prefix itself, nor a folder that was
// there before the install, as the system's bin or share). A folder that still holds anything stays. A
// systemd unit's global enablement is dropped before its file goes.
//
// When the tree lies below another folder (the manifest's root), a unit is disabled in that tree.
// When the manifest belongs to an installed Debian package, the package is dpkg's: the first
// request removes it with dpkg --remove (its scripts drop the unit links) and no file is removed
// by hand; each request then finds its file gone.
//
// Each request gets one answer line: "removed <path>", "gone <path>", "refused <path>: <why>" or
// "failed <path>: <why>".
class UninstallHelper {
public:
    UninstallHelper(const QString& manifestPath, const QString& prefix, HelperCommandRunner& runner);
    // The helper of the install the running program belongs to.
    static UninstallHelper forRunningProgram(HelperCommandRunner& runner);

    // Reads the manifest and asks dpkg whether a package owns it; false with the reason when the
    // manifest cannot be read or trusted.
    bool load(QString* error);
    QString handle(const QString& request);

    // The package that owns the manifest; empty when none does.
    const QString& package() const { return mPackage; }

private:
    QString removeListed(const QString& path);
    QString removeThroughPackage(const QString& path);
    void disableUnitOf(const QString& path);
    void removeEmptyFolders(const QString& path);
    QString findPackage();

    QString mManifestPath;
    QString mPrefix;
    QString mOwnFolder;
    QString mRoot;
    HelperCommandRunner& mRunner;
    QSet<QString> mListed;
    QSet<QString> mMadeFolders;
    QString mPackage;
    bool mPackageTried = false;
    QString mPackageFailure;
};
