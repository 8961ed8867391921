#pragma once

#include "ToolFailure.h"
#include "ToolProxy.h"
#include "ToolVariant.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <functional>
#include <optional>

// The tool's connection to the storage service through the run's web proxy, opened before the
// run touches the account: an HTTP CONNECT to the service's HOST:PORT (with basic authentication
// when the proxy wants a user), then the service's greeting and its list of modules, read to the
// end. Every wait ends at the run's time-out, and within a tenth of a second once the run is told
// to stop. A proxy that refuses, never answers or turns the credentials down ends the run before
// anything is sent, in the words the system classifies ("failed to connect", "Operation timed
// out", "bad response from proxy").
class ProxyTunnel {
public:
    ProxyTunnel(const ToolVariant& variant, const ToolProxy& proxy, int timeoutSeconds,
                std::function<bool()> stopRequested);

    // Nothing when the service greeted through the proxy; otherwise how the run ends.
    std::optional<ToolFailure> reach(const QString& host, quint16 port);

private:
    enum class Wait { Ready, TimedOut, Stopped };

    std::optional<ToolFailure> connectToProxy(int* descriptor);
    std::optional<ToolFailure> askForTunnel(int descriptor, const QString& host, quint16 port);
    std::optional<ToolFailure> readGreeting(int descriptor);
    Wait waitFor(int descriptor, short events);
    // Reads what has arrived into mReceived; false when the peer closed or the read failed.
    bool receive(int descriptor);
    bool sendAll(int descriptor, const QByteArray& bytes, Wait* wait);
    // A complete line taken off mReceived (without its "\n"); nothing while none has arrived.
    std::optional<QByteArray> takeLine();
    ToolFailure failure(int code, const QString& line) const;
    ToolFailure waitFailure(Wait wait, int timedOutCode, const QString& timedOutLine) const;
    QString proxyName() const;

    ToolVariant mVariant;
    ToolProxy mProxy;
    int mTimeoutSeconds;
    std::function<bool()> mStopRequested;
    QDeadlineTimer mDeadline;
    QByteArray mReceived;
};
