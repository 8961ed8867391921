/*
 * Carries out the menu commands that reach outside the monitor: cancelling a backup, starting the
 * application, and opening the help, upgrade and download pages. Pages and questions leave as
 * signals for the view. The update check runs in steps: updateSoftware sends the request,
 * versionReplyFinished turns the answer into an offer, an alert or only a trace, and onSUYesButton
 * opens the installer link once the user accepts. mVersionReply marks a check as under way.
 */
#include "NorvaneMonitorController.h"

#include "AccountUpgradePage.h"
#include "DaemonInterface.h"
#include "HelpPages.h"
#include "ProcessTable.h"
#include "QuotaFile.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace {

constexpr int kVersionCheckTimeoutMs = 30000;

void trace(const QString& message) {
    TSLogger::logMonitorTrace(message);
}

QString configured(const QString& key) {
    const QString value = TSLocalizedString(key);
    // A lookup that gives back its own key counts as not configured, so callers can simply test
    // for empty.
    return value == key ? QString() : value;
}

} // namespace

void NorvaneMonitorController::cancelBackup() {
    trace(QStringLiteral("Start of cancelBackup"));
    mDaemon->CancelBackup();
    trace(QStringLiteral("Exit of cancelBackup"));
}

void NorvaneMonitorController::launchApplication() {
    if (QProcess::startDetached(pathForApplicationFile(kApplicationExecPath), {}))
        return;
    // The configured name is the second try, used only when the program at the configured path
    // does not start.
    if (!QProcess::startDetached(pathForApplicationFile(kApplicationExecName), {}))
        trace(QStringLiteral("The application could not be started"));
}

bool NorvaneMonitorController::isApplicationLaunched() const {
    return !ProcessTable::pidsForExecutable(pathForApplicationFile(kApplicationExecPath)).isEmpty();
}

void NorvaneMonitorController::updateLaunchItem() {
    // The item is found by its title, so the text built here must stay the same as the one in the
    // menu model.
    mMenu.setEnabledAt(mMenu.indexOfTitle("Launch " + brandTitle()), !isApplicationLaunched());
}

void NorvaneMonitorController::launchHelpForApp() {
    const QUrl page = HelpPages::url(HelpPages::Page::Contents, mBrandA);
    if (!QFileInfo::exists(page.toLocalFile())) {
        trace(QStringLiteral("Unable to register the help book"));
        return;
    }
    emit openUrlRequested(page);
}

void NorvaneMonitorController::upgradeAccount() {
    const QString user = loginUsers().account;
    if (user.isEmpty()) {
        alert(TSLocalizedString("UpgradeAccountLoginMessage"));
        return;
    }
    if (!mBrandA) {
        emit openUrlRequested(AccountUpgradePage::chargingHelpPage());
        return;
    }
    const QString quotaPath = userFile(kUserDetailsPath, user);
    // A name that cannot form a path counts as 0 used, so the upgrade page still opens.
    const double used = quotaPath.isEmpty() ? 0 : QuotaFile(quotaPath).read().used;
    emit openUrlRequested(AccountUpgradePage::upgradePage(user, used));
}

// Asynchronous, so the tick and the menu go on while the service answers; one check at a time.
void NorvaneMonitorController::updateSoftware() {
    if (mVersionReply)
        return;
    QUrl url("https://" + configured("VersionCheckHost") + "/cgi-bin/check_version_upgrades_tswin_new.cgi");
    QUrlQuery query;
    query.addQueryItem("appln", mBrandA ? "NorvaneforMac" : "TessaryforMac");
    query.addQueryItem("version", QStringLiteral(NORVANE_VERSION));
    url.setQuery(query);
    QNetworkRequest request(url);
    // A stalled transfer ends as an error after 30 seconds. Without this limit a silent service
    // could keep mVersionReply set, and the guard above would refuse each later check.
    request.setTransferTimeout(kVersionCheckTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString ca = configured("ServiceCAFile");
    if (!ca.isEmpty())
        tls.setCaCertificates(QSslCertificate::fromPath(ca));
    request.setSslConfiguration(tls);
    mVersionReply = mNetwork->get(request);
    connect(mVersionReply, &QNetworkReply::finished, this, [this] { versionReplyFinished(mVersionReply); });
}

void NorvaneMonitorController::versionReplyFinished(QNetworkReply* reply) {
    // Cleared before the early returns, so a failed check does not block the next one. The reply
    // is deleted later because this runs inside its own finished signal and still reads from it.
    mVersionReply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        trace(QString("The version check failed: %1").arg(reply->errorString()));
        return;
    }
    const QByteArray body = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QString text = QString::fromUtf8(body);
    // A web server or proxy may answer with a page and still report success. This test comes
    // first, so such a page is never read as a version answer.
    if (contentType.contains("html", Qt::CaseInsensitive) || text.trimmed().startsWith('<')) {
        trace(QStringLiteral("The version check answered a page, not a version: nothing shown"));
        return;
    }
    // Only the first character counts, in upper case and untrimmed: "Yes" leads to the offer,
    // while "yes" or " Y" falls through to the last trace.
    if (text.startsWith('Y')) {
        emit softwareUpdateOffered(
            brandTitle(), QString("Do you want to upgrade to the latest version of %1?").arg(brandTitle()));
        return;
    }
    if (text.startsWith('N')) {
        alert(QString("The latest version of %1 is already installed on your computer.").arg(brandTitle()));
        return;
    }
    trace(QString("The version check answered no version (%1 bytes): nothing shown").arg(body.size()));
}

void NorvaneMonitorController::onSUYesButton() {
    const QString link = configured("InstallerDownloadLink");
    if (link.isEmpty()) {
        trace(QStringLiteral("No installer link is configured"));
        return;
    }
    emit openUrlRequested(QUrl(link));
}
