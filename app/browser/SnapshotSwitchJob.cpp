/*
 * Asks the server to turn snapshots on or off and keeps the stored preference for showing them in
 * line with the outcome. start() and startSilentDisable() set mSilent and go through send(), which
 * notes the wanted state in mEnable; answered() relies on both to read the reply. Failures are
 * reported at once, while a successful switch that is not silent is reported after a pause, which
 * cancel() can still call off. A silent run gives no alert text and leaves its failures to the
 * trace.
 */
#include "SnapshotSwitchJob.h"

#include "ServiceQuery.h"
#include "TSLogger.h"
#include "UserDefaults.h"

#include <QTimer>

const QString SnapshotSwitchJob::kTransportAlert =
    QStringLiteral("An error has occurred while enabling/disabling the \"Snapshots\" feature. Try again.");
const QString SnapshotSwitchJob::kRefusedAlert =
    QStringLiteral("Failed to enable/disable 'Snapshots'. Try again later.");

namespace {

// The server needs a moment before its listing shows the change.
constexpr int kSettleMs = 1000;
constexpr qsizetype kShortestRefusal = 6;

} // namespace

SnapshotSwitchJob::SnapshotSwitchJob(const RemoteAccount& account, const QString& defaultsPath,
                                     QObject* parent)
    : QObject(parent), mAccount(account), mDefaultsPath(defaultsPath) {
    connect(&mRequest, &ServiceRequestJob::answered, this, &SnapshotSwitchJob::answered);
}

SnapshotSwitchJob::Outcome SnapshotSwitchJob::outcomeOfReply(const QString& reply) {
    // A capital N anywhere marks a reply as a failure, and its length then tells which: "NO" has 2
    // characters, under the limit of 6, and gives NotConfigured, while a reply of 6 or more gives
    // Refused.
    if (!reply.contains('N'))
        return Outcome::Switched;
    return reply.size() < kShortestRefusal ? Outcome::NotConfigured : Outcome::Refused;
}

void SnapshotSwitchJob::setShown(bool shown) const {
    UserDefaults(mDefaultsPath).setObject(shown, UserDefaults::kShowSnapshots);
}

void SnapshotSwitchJob::start(Sender sender) {
    TSLogger::logInteractiveTrace(QStringLiteral("Start of onSnapshotButtonClick:  "));
    const UserDefaults defaults(mDefaultsPath);
    // A toolbar click flips the stored preference before it is read for the request; for another
    // sender the request follows the preference as it stands.
    if (sender == Sender::Toolbar)
        setShown(!defaults.objectForKey(UserDefaults::kShowSnapshots).toBool());
    mSilent = false;
    send(defaults.objectForKey(UserDefaults::kShowSnapshots).toBool());
}

void SnapshotSwitchJob::startSilentDisable() {
    mSilent = true;
    send(false);
}

void SnapshotSwitchJob::send(bool enable) {
    mEnable = enable;
    const QString script =
        mEnable ? QStringLiteral("/cgi-bin/enable_snapshots") : QStringLiteral("/cgi-bin/disable_snapshots");
    // The trace gets the server and script only, because the full URL carries the account's
    // password.
    TSLogger::logInteractiveTrace(QString("Snapshot urlString  is (%1%2)").arg(mAccount.quotaServer, script));
    SynchronousWrapper::Request request;
    request.url =
        QUrl(ServiceQuery::url("https", mAccount.quotaServer, script,
                               {{"USER", mAccount.storageUser}, {"PASSWORD", mAccount.storagePassword}}));
    mRequest.start(request);
}

void SnapshotSwitchJob::cancel() {
    mRequest.stop();
    // A settle timer that is already running still fires, but finds the flag cleared and reports
    // nothing.
    mSettling = false;
}

void SnapshotSwitchJob::traceSilentOutcome(const QString& reply,
                                           const SynchronousWrapper::Error& error) const {
    if (!error.isNull())
        TSLogger::logInteractiveTrace(
            QStringLiteral("An error has occurred while disabling the Snapshots feature. Try again."));
    else if (outcomeOfReply(reply) == Outcome::Switched)
        TSLogger::logInteractiveTrace(QStringLiteral("disabled 'Snapshots'"));
    else if (outcomeOfReply(reply) == Outcome::Refused)
        TSLogger::logInteractiveTrace(QStringLiteral("Failed to disable 'Snapshots'. Try again later."));
}

void SnapshotSwitchJob::answered(const QByteArray& reply, const SynchronousWrapper::Error& error) {
    if (mSilent) {
        traceSilentOutcome(QString::fromUtf8(reply), error);
        // The preference goes off whatever the reply was, even after a transport error; the
        // outcome sent on still tells the difference.
        setShown(false);
        emit finished({error.isNull() ? outcomeOfReply(QString::fromUtf8(reply)) : Outcome::TransportFailure,
                       false, QString()});
        return;
    }
    if (!error.isNull()) {
        // Without an answer the switch is taken as not made, so the preference returns to the
        // opposite of what was asked: a failed enable stores false, a failed disable stores true.
        setShown(!mEnable);
        end({Outcome::TransportFailure, !mEnable, kTransportAlert});
        return;
    }
    const QString text = QString::fromUtf8(reply);
    TSLogger::logInteractiveTrace(QString("Snapshot result: %1").arg(text));
    const Outcome outcome = outcomeOfReply(text);
    if (outcome != Outcome::Switched) {
        // Unlike a transport error, a refusal stores false for both directions, so a refused
        // disable also ends with snapshots not shown.
        setShown(false);
        end({outcome, false, outcome == Outcome::Refused ? kRefusedAlert : QString()});
        return;
    }
    mSettling = true;
    // The wanted state is copied into the timer's function, so the result reports the value of
    // this request even if mEnable changes during the pause.
    QTimer::singleShot(kSettleMs, this, [this, shown = mEnable] {
        if (!mSettling)
            return;
        mSettling = false;
        end({Outcome::Switched, shown, QString()});
    });
}

void SnapshotSwitchJob::end(const Result& result) {
    TSLogger::logInteractiveTrace(QStringLiteral("Exit of onSnapshotButtonClick:  "));
    emit finished(result);
}
