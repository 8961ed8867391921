// From the login button to the open main window against the stand-ins (field checks, the
// account's details, the login-detail files, the new-user status, the schedules, the hand-over to
// the main controller), next to the same details and user-status requests sent alone in the same
// run. The quota recalculation the login starts is a job that runs on after the main window has
// opened; each round lets it end before the next timing. A watchdog on the main thread gives the
// longest time the thread was kept from its events between the press and the main window,
// against the 100 ms a window may stay unanswered (NV_STANDIN_REPLY_DELAY slows the stand-in's
// every answer, as a slow network would).
//
//   bench_login_time [rounds]      (default 10)

#include "AtomicFile.h"
#include "BestTime.h"
#include "DiskFlusher.h"
#include "DistributedNotificationCenter.h"
#include "EventLoopWait.h"
#include "LoginController.h"
#include "MainThreadWatchdog.h"
#include "NorvaneforMacController.h"
#include "RatioLine.h"
#include "ServiceAccountRequests.h"
#include "StandinWorld.h"
#include "Stopwatch.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // As in the application, whose window thread this is: the files the login writes reach the
    // disk from a worker, after the window has gone on.
    AtomicFile::setThreadSync(AtomicFile::Sync::Behind);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    StandinWorld world;
    if (!world.started()) {
        RatioLine::printMissingSide("bench_login_time");
        return 1;
    }
    QVariantMap account = world.classicAccount("store-pw");
    account.insert("serviceUser", "alice");
    account.insert("servicePassword", "secret");
    // The user's creation record is asked of the main server over HTTP.
    account.insert("mainServer", QString("127.0.0.1:%1").arg(world.httpPort()));
    world.putAccount("alice_c", account);

    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller = NorvaneforMacController::init(center, &owner);
    ServiceAccountRequests requests(true);
    LoginController login(*controller, requests);
    LoginWindowState typed;
    typed.user = "alice";
    typed.password = "secret";

    BestTime ours;
    BestTime theirs;
    int recalculations = 0;
    double longestGap = 0;
    for (int round = 0; round < rounds; ++round) {
        controller->mainWindowState().visible = false;
        login.displayLoginWindow();
        const Stopwatch watch;
        const MainThreadWatchdog watchdog;
        login.performLogin(typed);
        // The account service is asked off the main thread; the main window opens once it answered.
        if (!EventLoopWait::until([&] { return !login.isAskingAccountService(); }, 600000)) {
            std::fprintf(stderr, "bench_login_time: the account service did not answer\n");
            return 1;
        }
        if (controller->mainWindowState().visible)
            ours.add(watch.seconds());
        longestGap = std::max(longestGap, watchdog.longestGapSeconds());
        // The quota recalculation the login started runs to its end before anything else is timed,
        // as it would in the running application, and so that no round waits behind the last.
        QCoreApplication::processEvents();
        if (controller->isQuotaScriptRunning())
            ++recalculations;
        if (!EventLoopWait::until([&] { return !controller->isQuotaScriptRunning(); }, 60000)) {
            std::fprintf(stderr, "bench_login_time: the quota recalculation did not end\n");
            return 1;
        }
        // The login's files reach the disk before the requests alone are timed, so that their
        // flushes slow neither side.
        DiskFlusher::instance().waitUntilFlushed();
        const Stopwatch alone;
        const bool answered = !requests.accountDetails("alice", "secret").body.isEmpty();
        requests.userStatus(controller->session().gMainServerName, "alice_c");
        if (answered)
            theirs.add(alone.seconds());
    }
    if (!ours.known() || !theirs.known()) {
        RatioLine::printMissingSide("bench_login_time");
        return 1;
    }
    std::printf("login to main window, best of %d: %.1f ms; the requests alone %.1f ms; quota "
                "recalculations after the login: %d\n",
                rounds, ours.seconds() * 1000, theirs.seconds() * 1000, recalculations);
    RatioLine("the requests alone").ratio(ours.seconds(), theirs.seconds(), "elapsed").goal(1.5).print();
    std::printf("longest main-thread gap from the login press to the main window: %.1f ms\n",
                longestGap * 1000);
    RatioLine("the 100 ms budget").ratio(longestGap, 0.100, "longest gap").goal(1.0).print();
    return 0;
}
