#include "TunnelStart.h"

#include "TestApplication.h"
#include "TestTime.h"

#include <QTest>

bool startTunnelAndWait(SslTunnel& tunnel, const StunnelConfiguration::Settings& settings, QString* problem) {
    // The start ends on the event loop, which a test program without windows may not have made yet.
    if (!QCoreApplication::instance())
        testApplication();
    tunnel.start(settings);
    const bool ended = QTest::qWaitFor([&tunnel] { return !tunnel.isStarting(); }, TestTime::scaled(60000));
    if (problem)
        *problem = ended ? tunnel.problem() : QStringLiteral("the start did not end");
    return ended && !tunnel.port().isEmpty();
}
