/*
 * Prepares and sends the user's error report. showErrorReport() asks for the form with a user name
 * and subject that fit the brand, and sendErrorReport() later takes the filled form, adds the
 * gathered system details, quota and logs, and posts it from a worker thread. The outcome returns
 * to the application object's thread as a queued call. mReportSending spans that whole time and
 * keeps a second report from starting.
 */
#include "NorvaneSchedulerController.h"

#include "DictionaryFile.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "SynchronousWrapper.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

// A name that isPlainName() rejects never becomes part of a path. The empty result makes
// reportContext() skip the quota figures.
QString userFile(int index, const QString& user) {
    if (!PathTemplate::isPlainName(user))
        return QString();
    return QDir::cleanPath(
        PathTemplate::fill(NorvaneSchedulerController::pathForApplicationFile(index), {user}));
}

} // namespace

void NorvaneSchedulerController::showErrorReport() {
    if (mVariant == Variant::Application) {
        showApplicationErrorReport();
        return;
    }
    const LoginDetails::Details login =
        LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
    if (login.isEmpty()) {
        alert(QStringLiteral("Please login to Norvane for Linux to send the error report"));
        return;
    }
    trace(login.serverName().startsWith("orka") ? QStringLiteral("New Architecture")
                                                : QStringLiteral("Old Architecture"));
    const bool brandA = NorvaneScheduleItem::isNorvaneApplication();
    QString user = brandA ? login.norvaneUsername() : login.tessaryUserName();
    // Only the second brand has this fallback: an empty tessaryUserName() gives way to the general
    // user name of the login.
    if (!brandA && user.isEmpty())
        user = login.username();
    emit errorReportRequested(brandA ? "Norvane for Mac Username:" : "Tessary for Mac Username:", user,
                              ErrorReport::subjectFor(brandA));
}

ErrorReport::Context NorvaneSchedulerController::reportContext(const QString& user) const {
    ErrorReport::Context context;
    context.brandA = NorvaneScheduleItem::isNorvaneApplication();
    context.version = ErrorReport::programVersion();
    context.systemName = TSUtility::operatingSystemName();
    context.systemVersion = TSUtility::operatingSystemVersion();
    // A missing ProxyEnable value converts to 0, so it counts as no proxy.
    context.viaProxy =
        DictionaryFile(TSLocalizedString("ProxySetting")).read().value("ProxyEnable").toInt() == 1;
    const QString quota = userFile(kUserDetailsPath, user);
    // Without a quota file both figures keep the defaults of the context, and the report is still
    // built.
    if (!quota.isEmpty() && QFileInfo::exists(quota)) {
        const QuotaFile::Figures figures = QuotaFile(quota).read();
        context.totalQuota = figures.total;
        context.usedQuota = figures.used;
    }
    // Support reads the account's exclusions in the interactive trace the report carries.
    if (mVariant == Variant::Application)
        traceExclusionLists();
    for (const int log : {kScheduledBackupLog, kInteractiveSessionLog, kInteractiveTraceFilePath,
                          kDaemonTraceFilePath, kMonitorTraceFilePath, kWebManagementLogFilePath})
        context.logs << TSLogger::getUTT8StringFromFile(pathForApplicationFile(log));
    context.releaseDate = TSLocalizedString("ReleaseDate");
    if (mVariant == Variant::Application)
        context.accountLabel =
            context.brandA ? QStringLiteral("Norvane Username:") : QStringLiteral("Tessary Username:");
    return context;
}

void NorvaneSchedulerController::sendErrorReport(const ErrorReport::Form& form) {
    if (mReportSending)
        return;
    // Validation comes before the flag is set, so a rejected form can be corrected and sent again
    // at once.
    if (const std::optional<QString> problem = ErrorReport::validationAlert(form)) {
        alert(*problem);
        return;
    }
    mReportSending = true;
    emit errorReportSending(true);
    // The logs and settings are read here, on the calling thread, before the worker starts. The
    // worker gets a finished request and touches no member of the controller.
    const QString text = ErrorReport::reportText(form, reportContext(form.userName));
    const SynchronousWrapper::Request request = ErrorReport::formRequest(
        TSLocalizedString("AccountServiceHost"), TSLocalizedString("SupportEmailAddress"), form, text,
        NorvaneScheduleItem::isNorvaneApplication());
    // The wrapper answers a proxy's question with the stored proxy credentials. The controller
    // outlives the thread's hand-back in the programs; a guard drops it when it does not.
    QPointer<NorvaneSchedulerController> self(this);
    // The variant is copied because the failure trace below may run after the controller is gone,
    // when mVariant can no longer be read.
    QThread* sender = QThread::create([self, request, variant = mVariant] {
        SynchronousWrapper wrapper;
        SynchronousWrapper::Error error;
        wrapper.ConnectRequest(request, &error);
        const bool sent = error.isNull();
        const QString reason = error.localizedDescription;
        // The application object is the receiver, so the result runs in its thread and is
        // delivered even when the controller no longer exists. Testing and using the guarded
        // pointer there keeps both off the worker thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, sent, reason, variant] {
                if (!sent)
                    traceFor(variant, "The error report was not sent: " + reason);
                if (!self)
                    return;
                // Cleared before the signals, so a slot that reacts to them may start another
                // report.
                self->mReportSending = false;
                emit self->errorReportSending(false);
                if (sent) {
                    self->alert(QStringLiteral("Report sent successfully"));
                    emit self->errorReportSent();
                } else {
                    self->alert(QStringLiteral("Report couldn't be sent successfully.Try again"));
                }
            },
            Qt::QueuedConnection);
    });
    // The thread object has no parent; it deletes itself once its work has finished.
    connect(sender, &QThread::finished, sender, &QObject::deleteLater);
    sender->start();
}
