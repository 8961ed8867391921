#include "UninstallHelper.h"

#include "NoFollowPath.h"
#include "ServiceJobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPlainAbsolute(const QString& path) {
    return QDir::isAbsolutePath(path) && path != "/" && QDir::cleanPath(path) == path &&
           !path.contains(QChar(0)) && !path.contains('\n');
}

QString answer(const QString& word, const QString& path, const QString& why = QString()) {
    return word + " " + path + (why.isEmpty() ? QString() : ": " + why);
}

// A unit file of systemd's user units.
bool isUserUnitFile(const QString& path) {
    return path.endsWith(".service") && QFileInfo(path).path().endsWith("/systemd/user");
}

} // namespace

UninstallHelper::UninstallHelper(const QString& manifestPath, HelperCommandRunner& runner)
    : mManifestPath(manifestPath), mOwnFolder(QFileInfo(manifestPath).path()), mRunner(runner) {}

bool UninstallHelper::load(QString* error) {
    const QByteArray name = QFile::encodeName(mManifestPath);
    struct stat status;
    if (!isPlainAbsolute(mManifestPath) || ::lstat(name.constData(), &status) != 0) {
        *error = "no manifest at " + mManifestPath;
        return false;
    }
    // Whoever may change the list may choose what root removes.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
        *error = "the manifest is not a file of the helper's user alone: " + mManifestPath;
        return false;
    }
    QFile file(mManifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "the manifest cannot be read: " + file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (isPlainAbsolute(line))
            mListed.insert(line);
    }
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
    if (!isPlainAbsolute(request))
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
        mRunner.run("systemctl", ServiceJobs::globalDisableArguments(unit), &output);
    }
}

// Only folders at or below the manifest's own: the folders the install shares with the rest of
// the system (bin, lib/systemd/user) stay, empty or not.
void UninstallHelper::removeEmptyFolders(const QString& folder) {
    QString current = folder;
    while (current == mOwnFolder || current.startsWith(mOwnFolder + "/")) {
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
