/*
 * Starts a tunnel and runs the event loop for up to a minute until the start has ended; success
 * also needs a port.
 */
#include "TunnelStart.h"

#include <QTest>

bool startTunnelAndWait(SslTunnel& tunnel, const StunnelConfiguration::Settings& settings, QString* problem) {
    tunnel.start(settings);
    const bool ended = QTest::qWaitFor([&tunnel] { return !tunnel.isStarting(); }, 60000);
    if (problem)
        *problem = ended ? tunnel.problem() : QStringLiteral("the start did not end");
    return ended && !tunnel.port().isEmpty();
}
