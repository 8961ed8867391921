// The main thread while the application's tunnel starts, as the Backup button starts it for a
// classic account with SSL on: the tunnel program is launched and seen listening, on the
// configured port or (another program holding that one) on a free port of its own, against the
// stand-ins' server tunnel. A watchdog timer ticks every 10 ms on the main thread meanwhile; the
// longest gap between two ticks is printed against the 100 ms a window may stay unanswered.
//
//   bench_tunnel_start_watchdog [rounds]      (default 5)

#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "LoginController.h"
#include "MainThreadWatchdog.h"
#include "NorvaneforMacController.h"
#include "RatioLine.h"
#include "StandinWorld.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kBudgetSeconds = 0.100;

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (QStandardPaths::findExecutable("stunnel4").isEmpty()) {
        RatioLine::printMissingSide("bench_tunnel_start_watchdog");
        return 1;
    }
    // Every other round finds the configured port taken by another program.
    QTcpServer other;
    other.listen(QHostAddress::LocalHost, 0);
    const quint16 configured = other.serverPort();
    StandinWorld world({{"SSLPort", QString::number(configured)}});
    if (!world.started()) {
        RatioLine::printMissingSide("bench_tunnel_start_watchdog");
        return 1;
    }
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
    controller->setOrkaUserStatus(false, false);
    controller->session().gServerName = "127.0.0.1";
    controller->setSSLFlag(true);
    LoginController& login = controller->loginControllerObject();

    double longest = 0;
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 1)
            other.close();
        else if (!other.isListening())
            other.listen(QHostAddress::LocalHost, configured);
        const MainThreadWatchdog watchdog;
        const Stopwatch watch;
        login.launchStunnel();
        if (!EventLoopWait::until([&login] { return !login.stunnelPort().isEmpty(); }, 60000)) {
            std::fprintf(stderr, "bench_tunnel_start_watchdog: the tunnel did not listen\n");
            return 1;
        }
        longest = std::max(longest, watchdog.longestGapSeconds());
        slowest = std::max(slowest, watch.seconds());
        login.stopStunnel();
    }
    std::printf("tunnel start, worst of %d: %.2f s; longest main-thread gap %.1f ms\n", rounds, slowest,
                longest * 1000);
    RatioLine("the 100 ms budget").ratio(longest, kBudgetSeconds, "longest gap").goal(1.0).print();
    return 0;
}
