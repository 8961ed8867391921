#include "UninstallHelper.h"

#include "HostPaths.h"
#include "InstallManifest.h"
#include "NoFollowPath.h"
#include "ServiceJobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only root or the helper's own user may change a folder on the way to the manifest; a folder that
// others may write is safe only with the sticky bit, where no one renames what is not theirs.
QString unsafeFolderOnTheWay(const QString& manifestPath, const QString& root) {
    const QString top = root.isEmpty() ? QStringLiteral("/") : root;
    for (QString folder = QFileInfo(manifestPath).path();; folder = QFileInfo(folder).path()) {
        struct stat status;
        if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return folder;
        const bool ownersOnly = status.st_uid == 0 || status.st_uid == ::geteuid();
        if (!ownersOnly || ((status.st_mode & 022) != 0 && (status.st_mode & S_ISVTX) == 0))
            return folder;
        if (folder == top || folder == "/")
            return QString();
    }
}

QString answer(const QString& word, const QString& path, const QString& why = QString()) {
    return word + " " + path + (why.isEmpty() ? QString() : ": " + why);
}

// A unit file of systemd's user units.
bool isUserUnitFile(const QString& path) {
    return path.endsWith(".service") && QFileInfo(path).path().endsWith("/systemd/user");
}

} // namespace

UninstallHelper::UninstallHelper(const QString& manifestPath, const QString& prefix,
                                 HelperCommandRunner& runner)
    : mManifestPath(manifestPath), mPrefix(prefix), mOwnFolder(QFileInfo(manifestPath).path()),
      mRunner(runner) {}

UninstallHelper UninstallHelper::forRunningProgram(HelperCommandRunner& runner) {
    const QString folder = HostPaths::runningProgramFolder();
    return UninstallHelper(HostPaths::installedResourcesFolder(folder) + "/install-manifest.txt",
                           HostPaths::installedPrefix(folder), runner);
}

bool UninstallHelper::load(QString* error) {
    const QByteArray name = QFile::encodeName(mManifestPath);
    struct stat status;
    if (!InstallManifest::isPlainAbsolute(mManifestPath) || ::lstat(name.constData(), &status) != 0) {
        *error = "no manifest at " + mManifestPath;
        return false;
    }
    // Whoever may change the list may choose what root removes.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
        *error = "the manifest is not a file of the helper's user alone: " + mManifestPath;
        return false;
    }
    InstallManifest manifest;
    if (!manifest.read(mManifestPath, error))
        return false;
    mRoot = manifest.root();
    const QString unsafe = unsafeFolderOnTheWay(mManifestPath, mRoot);
    if (!unsafe.isEmpty()) {
        *error = "the manifest is in a folder that others may change: " + unsafe;
        return false;
    }
    // A line naming a file outside the install is no file of it.
    for (const QString& file : manifest.files()) {
        if (manifest.isOfInstall(file, mPrefix))
            mListed.insert(file);
    }
    for (const QString& folder : manifest.folders()) {
        if (manifest.isOfInstall(folder, mPrefix))
            mMadeFolders.insert(folder);
    }
    // dpkg's records are of the system's own root, not of a tree below another folder.
    if (mRoot.isEmpty())
        mPackage = findPackage();
    return true;
}

QString UninstallHelper::handle(const QString& request) {
    if (request.isEmpty())
        return answer("refused", request, "empty request");
    if (!QDir::isAbsolutePath(request))
        return answer("refused", request, "not an absolute path");
    if (request == "/")
        return answer("refused", request, "the root folder");
    if (!InstallManifest::isPlainAbsolute(request))
        return answer("refused", request, "not a plain path");
    if (!mListed.contains(request))
        return answer("refused", request, "not in the manifest");
    if (!mPackage.isEmpty())
        return removeThroughPackage(request);
    return removeListed(request);
}

QString UninstallHelper::removeThroughPackage(const QString& path) {
    if (!mPackageTried) {
        mPackageTried = true;
        QString output;
        if (mRunner.run("dpkg", {"--remove", mPackage}, &output) != 0)
            mPackageFailure = "dpkg could not remove " + mPackage + ": " + output;
    }
    if (!mPackageFailure.isEmpty())
        return answer("failed", path, mPackageFailure);
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return answer("gone", path);
    return answer("failed", path, "left by the package");
}

QString UninstallHelper::removeListed(const QString& path) {
    NoFollowPath target(path);
    switch (target.state()) {
    case NoFollowPath::State::Gone:
        // Removed before, perhaps by a run that did not end: its folder may still be left.
        removeEmptyFolders(QFileInfo(path).path());
        return answer("gone", path);
    case NoFollowPath::State::ThroughLink:
        return answer("refused", path, "a folder on its way is a symbolic link");
    case NoFollowPath::State::Unreachable:
        return answer("failed", path, target.error());
    case NoFollowPath::State::Present:
        break;
    }
    if (isUserUnitFile(path))
        disableUnitOf(path);
    if (!target.remove())
        return answer("failed", path, target.error());
    removeEmptyFolders(QFileInfo(path).path());
    return answer("removed", path);
}

// The install enabled the unit for every user; disabling it for one user does not undo that.
void UninstallHelper::disableUnitOf(const QString& path) {
    const QString unit = QFileInfo(path).fileName();
    if (ServiceJobs::isUnitName(unit)) {
        QString output;
        const QStringList tree = mRoot.isEmpty() ? QStringList() : QStringList{"--root=" + mRoot};
        mRunner.run("systemctl", tree + ServiceJobs::globalDisableArguments(unit), &output);
    }
}

// Only folders at or below the manifest's own, and those the install made: the folders the install
// shares with the rest of the system (bin, lib/systemd/user, when they were there before) stay,
// empty or not.
void UninstallHelper::removeEmptyFolders(const QString& folder) {
    QString current = folder;
    while (current == mOwnFolder || current.startsWith(mOwnFolder + "/") || mMadeFolders.contains(current)) {
        NoFollowPath entry(current);
        if (entry.state() != NoFollowPath::State::Present || !entry.removeEmptyFolder())
            return;
        current = QFileInfo(current).path();
    }
}

QString UninstallHelper::findPackage() {
    QString output;
    if (mRunner.run("dpkg-query", {"-S", mManifestPath}, &output) != 0)
        return QString();
    // "<package>[:<arch>][, <package>...]: <path>"
    static const QRegularExpression owner("^([a-z0-9][a-z0-9+.-]+)(:[a-z0-9-]+)?: ");
    const QRegularExpressionMatch match = owner.match(output);
    return match.hasMatch() ? match.captured(1) : QString();
}
