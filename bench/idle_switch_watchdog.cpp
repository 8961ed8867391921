// The main thread while the idle switch follows a logind that answers every question 2 s late
// (NV_BENCH_LOGIND_DELAY_MS, default 2000): the fake logind on a private system bus, the
// application's and the daemon's idle timer of one second, and the machine left alone for two
// minutes and then touched again. A watchdog timer ticks every 10 ms on the main thread meanwhile;
// the longest gap between two ticks, from the timer's start until idling has both begun and
// finished, is printed against the 100 ms a window may stay unanswered.
//
//   bench_idle_switch_watchdog

#include "BenchSetting.h"
#include "EventLoopWait.h"
#include "FakeSystemLogind.h"
#include "IdleSource.h"
#include "MainThreadWatchdog.h"
#include "RatioLine.h"
#include "Stopwatch.h"
#include "SystemIdleTimer.h"
#include "SystemIdleTimerDelegate.h"
#include "TempRoot.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>

namespace {

constexpr double kBudgetSeconds = 0.100;
const QString kSession = QStringLiteral("/org/freedesktop/login1/session/_32");

quint64 monotonicMicrosecondsAgo(qint64 seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec - seconds) * 1000000 + quint64(now.tv_nsec / 1000);
}

void setIdleFor(FakeLogind& logind, qint64 seconds) {
    logind.setActiveSession(kSession, {{"Name", "bert"},
                                       {"Class", "user"},
                                       {"IdleHint", seconds > 0},
                                       {"IdleSinceHintMonotonic", monotonicMicrosecondsAgo(seconds)}});
}

class IdleSwitch : public SystemIdleTimerDelegate {
public:
    void timerBeginsIdling(SystemIdleTimer*) override { began = true; }
    void timerFinishedIdling(SystemIdleTimer*) override { finished = true; }
    bool began = false;
    bool finished = false;
};

int fail(const char* what) {
    std::fprintf(stderr, "bench_idle_switch_watchdog: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int delayMs = BenchSetting::intOr("NV_BENCH_LOGIND_DELAY_MS", 2000);
    if (!FakeSystemLogind::canRun())
        return fail("dbus-daemon is not installed");
    const TempRoot root;
    FakeSystemLogind system(root);
    if (!system.registered())
        return fail("the fake logind did not come on its bus");
    system.logind().setAnswerDelay(std::chrono::milliseconds(delayMs));
    setIdleFor(system.logind(), 120);

    IdleSwitch idleSwitch;
    const MainThreadWatchdog watchdog;
    const Stopwatch watch;
    SystemIdleTimer timer(1);
    timer.setDelegate(&idleSwitch);
    const int timeoutMs = 20 * delayMs + 30000;
    if (!EventLoopWait::until([&] { return idleSwitch.began; }, timeoutMs))
        return fail("idling never began");
    const double began = watch.seconds();
    setIdleFor(system.logind(), 0);
    if (!EventLoopWait::until([&] { return idleSwitch.finished; }, timeoutMs))
        return fail("idling never finished");
    const double longest = watchdog.longestGapSeconds();
    std::printf("idle switch, logind answering %d ms late: idling began after %.1f s and finished %.1f s "
                "later; longest main-thread gap %.1f ms\n",
                delayMs, began, watch.seconds() - began, longest * 1000);
    RatioLine("the 100 ms budget").ratio(longest, kBudgetSeconds, "longest gap").goal(1.0).print();
    return 0;
}
