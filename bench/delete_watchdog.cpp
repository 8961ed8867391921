// The main thread during a large delete: NV_BENCH_DELETE_PATHS account paths (default 10,000) of
// a classic account deleted through the application's core, as the browser's confirmed delete
// starts it, against the account service's stand-in. The request chain sends URLs of 25 paths one
// after another; a watchdog timer ticks every 10 ms on the main thread meanwhile, and the longest
// gap between two ticks is how long the main thread was kept from the user. It is printed against
// the 100 ms a window may stay unanswered.
//
//   bench_delete_watchdog [rounds]      (default 3)

#include "AccountChangeController.h"
#include "BenchSetting.h"
#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "MainThreadWatchdog.h"
#include "NorvaneforMacController.h"
#include "RatioLine.h"
#include "StandinWorld.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kPassword = QStringLiteral("store-pw");
constexpr double kBudgetSeconds = 0.100;

QStringList storeFiles(const StandinWorld& world, int count) {
    QStringList paths;
    for (int index = 0; index < count; ++index) {
        paths << QString("/bulk/%1/f %2.txt").arg(index / 1000).arg(index);
        writeText(world.stored("ann", paths.last().mid(1)), "x");
    }
    return paths;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int count = BenchSetting::intOr("NV_BENCH_DELETE_PATHS", 10000);
    StandinWorld world;
    if (!world.started()) {
        RatioLine::printMissingSide("bench_delete_watchdog");
        return 1;
    }
    world.putAccount("ann", world.classicAccount(kPassword));
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
    AccountSession& session = controller->session();
    session.gNorvaneUserName = "ann";
    session.gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
    session.gWebDAVServerName = session.gQuotaServerName;
    controller->setCurrentTessaryUserName("ann");
    controller->setCurrentTessaryUserPassword(kPassword);

    double longest = 0;
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        const QStringList paths = storeFiles(world, count);
        const MainThreadWatchdog watchdog;
        const Stopwatch watch;
        controller->accountChanges().deleteRemotePaths(paths, false);
        const bool ended = EventLoopWait::until(
            [&] {
                return !controller->flags().deleteRequestRunning &&
                       controller->mainWindowState().remoteBusySheet.isEmpty();
            },
            600000);
        if (!ended || QFileInfo::exists(world.stored("ann", paths.last().mid(1)))) {
            std::fprintf(stderr, "bench_delete_watchdog: the delete did not end with every path gone\n");
            return 1;
        }
        longest = std::max(longest, watchdog.longestGapSeconds());
        slowest = std::max(slowest, watch.seconds());
    }
    std::printf("delete of %d paths in URLs of 25, worst of %d: %.1f s; longest main-thread gap %.1f ms\n",
                count, rounds, slowest, longest * 1000);
    RatioLine("the 100 ms budget").ratio(longest, kBudgetSeconds, "longest gap").goal(1.0).print();
    return 0;
}
