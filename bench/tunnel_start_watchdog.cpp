// The main thread while the application's tunnel starts, as the Backup button starts it for a
// classic account with SSL on: the tunnel program is launched and seen listening, on the
// configured port or (another program holding that one) on a free port of its own, against the
// stand-ins' server tunnel. Then the whole Backup button, pressed on a set of small files: from
// the press, through the tunnel's start, the walk and the lists, until the transfer tools run,
// and on to the run's end. A watchdog timer ticks every 10 ms on the main thread meanwhile; the
// longest gap between two ticks is printed against the 100 ms a window may stay unanswered.
//
//   bench_tunnel_start_watchdog [rounds]      (default 5)

#include "BackupSet.h"
#include "CoreLogin.h"
#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "MainThreadWatchdog.h"
#include "NorvaneforMacController.h"
#include "RatioLine.h"
#include "StandinAccountStore.h"
#include "StandinStorage.h"
#include "StandinWorld.h"
#include "Stopwatch.h"
#include "TwoEngineRun.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr double kBudgetSeconds = 0.100;
constexpr int kSetFiles = 40;
const QString kUser = QStringLiteral("tess");
const QString kPassword = QStringLiteral("bench-secret");

// The longest main-thread gaps of one press of the Backup button: until the transfer tools run,
// and until the run and its jobs have ended.
struct PressGaps {
    double toTools = 0;
    double toEnd = 0;
};

std::optional<PressGaps> pressBackup(NorvaneforMacController& shell) {
    const MainThreadWatchdog watchdog;
    if (shell.executeBackupFrom(NorvaneforMacController::BackupOrigin::Button) !=
        NorvaneforMacController::BackupStart::Started)
        return std::nullopt;
    TwoEngineRun* run = shell.interactiveRunHost().run();
    bool finished = false;
    QObject::connect(run, &TwoEngineRun::finished, run, [&finished] { finished = true; });
    PressGaps gaps;
    if (!EventLoopWait::until([&] { return finished || run->isAnyEngineRunning(); }, 60000) || finished)
        return std::nullopt;
    gaps.toTools = watchdog.longestGapSeconds();
    if (!EventLoopWait::until([&] { return finished && !shell.isJobsInProgress(); }, 120000))
        return std::nullopt;
    gaps.toEnd = watchdog.longestGapSeconds();
    return gaps;
}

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
    world.putAccount(kUser, world.classicAccount(kPassword));
    StandinAccountStore(StandinStorage(world.storage())).writeRsyncSecrets();
    for (int file = 0; file < kSetFiles; ++file)
        world.makeFile(QString("set/folder %1/file %2.txt").arg(file % 4).arg(file), QByteArray(2048, 'x'));
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = CoreLogin(kUser, kPassword).tunnel(true).logIn(center, &owner);
    if (!controller || !CoreLogin::jobsEnded(*controller)) {
        std::fprintf(stderr, "bench_tunnel_start_watchdog: the login failed\n");
        return 1;
    }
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

    controller->backupSet().setSelectedFilePaths({world.path("set")});
    PressGaps worst;
    for (int round = 0; round < rounds; ++round) {
        const std::optional<PressGaps> gaps = pressBackup(*controller);
        if (!gaps) {
            std::fprintf(stderr, "bench_tunnel_start_watchdog: the Backup button's run did not go through\n");
            return 1;
        }
        worst.toTools = std::max(worst.toTools, gaps->toTools);
        worst.toEnd = std::max(worst.toEnd, gaps->toEnd);
    }
    std::printf("Backup button through the tunnel, %d files, worst of %d: longest main-thread gap %.1f ms "
                "until the tools run, %.1f ms until the run's end\n",
                kSetFiles, rounds, worst.toTools * 1000, worst.toEnd * 1000);
    RatioLine("the 100 ms budget")
        .ratio(worst.toTools, kBudgetSeconds, "longest gap, Backup button to its tools")
        .goal(1.0)
        .print();
    return 0;
}
