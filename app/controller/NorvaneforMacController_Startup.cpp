#include "NorvaneforMacController.h"

#include "BackupSetTables.h"
#include "PrivateFolder.h"
#include "SynchronousWrapper.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrlQuery>

// The report is sent once per installation: the marker goes whether the request got through or
// not. It runs on a worker so that no window waits for the service.
void NorvaneforMacController::callInstallationCountScript() {
    const QString marker = QDir::cleanPath(TSLocalizedString(QStringLiteral("InstallationCountFilePath")));
    if (!QDir::isAbsolutePath(marker) || !QFileInfo::exists(marker) || mInstallationCount)
        return;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(TSLocalizedString(QStringLiteral("AccountServiceHost")));
    url.setPath(QStringLiteral("/cgi-bin/setup_install.cgi"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), TSLocalizedString(QStringLiteral("InstallationAppID")));
    url.setQuery(query);
    auto wrapper = std::make_shared<SynchronousWrapper>();
    mInstallationRequest = wrapper;
    mInstallationCount =
        QThread::create([wrapper, url, marker] { executeInstallationCountScript(*wrapper, url, marker); });
    connect(mInstallationCount, &QThread::finished, mInstallationCount, &QObject::deleteLater);
    connect(mInstallationCount, &QThread::finished, this, [this] { emit installationCountFinished(); });
    mInstallationCount->start();
}

void NorvaneforMacController::executeInstallationCountScript(SynchronousWrapper& wrapper, const QUrl& url,
                                                             const QString& marker) {
    SynchronousWrapper::Request request;
    request.url = url;
    SynchronousWrapper::Error error;
    wrapper.sendSynchronousRequest(request, &error);
    if (error.isNull())
        TSLogger::logInteractiveTrace(QStringLiteral("Installation count script successful"));
    else
        TSLogger::logInteractiveTrace(QString("Installation count script failed Reason:%1 (error code=%2)")
                                          .arg(error.localizedDescription)
                                          .arg(error.code));
    QFile::remove(marker);
}

void NorvaneforMacController::stopInstallationCount() {
    if (!mInstallationCount)
        return;
    if (const std::shared_ptr<SynchronousWrapper> wrapper = mInstallationRequest.lock())
        wrapper->stop();
    mInstallationCount->wait();
}

// The link to the program is made again for each new release; a release-date file that cannot
// be read counts as another release. Only a link is ever replaced: a file of the user's at that
// place is left as it is.
void NorvaneforMacController::updateReleaseLink() {
    const QString dateFile = writablePathForApplicationFile(kShortcutPreferencePath);
    const QString link = writablePathForApplicationFile(kShortcutPath);
    if (dateFile.isEmpty() || link.isEmpty())
        return;
    const QString release = TSLocalizedString(QStringLiteral("ReleaseDate"));
    if (tessaryExtension::loadStringFromFile(dateFile) == release)
        return;
    const QFileInfo existing(link);
    if (existing.isSymLink())
        QFile::remove(link);
    else if (existing.exists()) {
        TSLogger::logInteractiveTrace(
            QString("The link to the program is not made: %1 is in its place").arg(link));
        return;
    }
    if (!PrivateFolder::ensure(existing.path()) ||
        !QFile::link(QCoreApplication::applicationFilePath(), link))
        TSLogger::logInteractiveTrace(QString("The link to the program could not be made: %1").arg(link));
    PrivateFolder::ensure(QFileInfo(dateFile).path());
    tessaryExtension::saveToFile(release, dateFile);
}

void NorvaneforMacController::watchMounts() {
    mTables->watchMounts(QStringLiteral("/proc/self/mountinfo"));
}

// The desktop's file manager opens the folder the files were restored into.
void NorvaneforMacController::revealRestoredFile() {
    if (!mRestoreFilePath.isEmpty() && mWindows)
        mWindows->openUrl(QUrl::fromLocalFile(mRestoreFilePath));
}
