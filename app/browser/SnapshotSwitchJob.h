#pragma once

#include "RemoteAccount.h"
#include "ServiceRequestJob.h"

#include <QObject>
#include <QString>

// The switch of a classic account's nightly snapshots, as a job with the order of effects of the
// toolbar button: the setting "ShowSnapshotsKey " is inverted first (by the toolbar; the
// preferences have set it already), the quota server is asked to enable or disable the feature
// on a worker, and the answer decides:
//   no "N" in it: switched; finished() comes about a second later, and the root is then listed
//   again so that the snapshot folders appear or go;
//   "N" in an answer shorter than 6 characters: not set up for the account (brand A says
//   nothing); "N" in a longer one: refused, with the failure alert; both turn the setting off;
//   no answer: the setting goes back to what it was, with the error alert.
// The password travels escaped in the query, and the trace names the address without it.
class SnapshotSwitchJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Switched, NotConfigured, Refused, TransportFailure };
    enum class Sender { Toolbar, Preferences };

    struct Result {
        Outcome outcome = Outcome::Switched;
        // The setting after the switch.
        bool snapshotsShown = false;
        // The alert to show; empty for none.
        QString alert;
    };

    static const QString kTransportAlert;
    static const QString kRefusedAlert;

    // The user defaults file holding the setting.
    SnapshotSwitchJob(const RemoteAccount& account, const QString& defaultsPath, QObject* parent = nullptr);

    void start(Sender sender);
    // The switch-off when the application quits showing a snapshot folder: no window, the outcome
    // only traced, and the setting off whatever the server answers.
    void startSilentDisable();
    // Drops a request that runs; the setting stays as start() left it and finished() does not
    // come.
    void cancel();
    bool isRunning() const { return mRequest.isRunning() || mSettling; }

    static Outcome outcomeOfReply(const QString& reply);

signals:
    void finished(const SnapshotSwitchJob::Result& result);

private:
    void answered(const QByteArray& reply, const SynchronousWrapper::Error& error);
    void send(bool enable);
    void traceSilentOutcome(const QString& reply, const SynchronousWrapper::Error& error) const;
    void setShown(bool shown) const;
    void end(const Result& result);

    RemoteAccount mAccount;
    QString mDefaultsPath;
    bool mEnable = false;
    bool mSettling = false;
    bool mSilent = false;
    ServiceRequestJob mRequest;
};
