/*
 * Size and quota calls for the local database that do nothing or answer with zeros or false; the
 * quota update runs on a thread of its own.
 */
#include "NorvaneDaemonController.h"

#include <QThread>

void NorvaneDaemonController::SystemInfoUpdate(const QString&) {}

void NorvaneDaemonController::sessionLogsUploadWithOperationsDetails(const QVariantMap&) {}

void NorvaneDaemonController::updateLDBforSize(const QVariant&) {}

void NorvaneDaemonController::updateQuotaDetailsFromLDB() {
    // The thread deletes itself once finished, as no pointer to it is kept.
    QThread* thread = QThread::create([this] { updateLDBforSize(); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

double NorvaneDaemonController::getRemoteFolderSizeFromLDB(const QString&, qint64* count, const QString&) {
    // The caller may pass null for the count.
    if (count)
        *count = 0;
    return 0;
}

QVariantMap NorvaneDaemonController::getQuotaDetailsForUser(const QString&) const {
    return {{"TOTALQUOTASIZE", 0.0}, {"USEDQUOTASIZE", 0.0}};
}

bool NorvaneDaemonController::updateQuotaDetails(const QVariantMap&, const QString&) {
    return false;
}
