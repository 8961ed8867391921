// The window thread of the real application during logins against an account service that holds
// every reply for NV_BENCH_REPLY_DELAY seconds (default 20), as a slow network or an overloaded
// service would: the built `norvane` on an X display of its own logs in from its login window,
// once to a classic account and once to a new Orka account whose private key the user sets in the
// key window (the platform's configuration and the account's totals held as well). For each, the
// longest time its window thread stood still between the Login press and the main window is
// printed against the 100 ms a window may stay unanswered. The login counts until the main window's
// first frame is drawn (its shot is written once it is) and the window thread is idle again, so
// that the turn which builds and fills the main window is counted whole. The program records its
// window thread's gaps itself (MainThreadWatchdog, named in its environment by the desktop).
//
//   bench_slow_service_login

#include "ApplicationDesktop.h"
#include "BenchSetting.h"
#include "DaemonWorld.h"
#include "LoginWindowSteps.h"
#include "RatioLine.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "TunnelPort.h"
#include "WindowThreadGaps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr double kBudgetSeconds = 0.100;
// How long the window thread must sit in its event loop's wait, spending no processor time, to
// count as idle: several of the watchdog's ticks.
constexpr unsigned long kIdleStretchMs = 200;
const QString kPrivateKey = QStringLiteral("bench-private-key");

struct Login {
    double secondsToFrame = 0;
    double secondsToIdle = 0;
    double longestGap = 0;
    bool checkingShown = false;
};

// The window thread (the program's first) as the kernel sees it: the system call it waits in
// ("running" while it runs) and the processor time it has spent, in clock ticks.
struct WindowThreadSample {
    QByteArray call;
    QByteArray ticks;
};

WindowThreadSample sampleWindowThread(qint64 pid) {
    const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
    QFile syscall(task + "syscall");
    QFile stat(task + "stat");
    if (!syscall.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {};
    // The fields after the command's name, which closes with the last ')': utime and stime are
    // the 12th and 13th of them.
    const QByteArray fields = stat.readAll();
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return {syscall.readAll().split(' ').value(0),
            after.size() > 12 ? after.at(11) + ' ' + after.at(12) : QByteArray()};
}

// Idle: waiting in poll or ppoll, the event loop's wait, at both ends of a stretch in which the
// thread spent no processor time.
bool windowThreadIdle(qint64 pid) {
    const auto inEventWait = [](const WindowThreadSample& sample) {
        return sample.call == "7" || sample.call == "271";
    };
    const WindowThreadSample before = sampleWindowThread(pid);
    QThread::msleep(kIdleStretchMs);
    const WindowThreadSample after = sampleWindowThread(pid);
    return inEventWait(before) && inEventWait(after) && !after.ticks.isEmpty() && before.ticks == after.ticks;
}

// One login of the remembered account from the login window, with what the user does between the
// press and the main window; nothing when the program did not get there.
std::optional<Login> logIn(const RememberedAccount& account, int delay,
                           const std::function<bool(const QString& shots)>& answer) {
    StandinWorld world({{"SSLPort", freeTunnelPort()}});
    if (!world.started())
        return std::nullopt;
    ApplicationDesktop desktop(world, world.path("shots"));
    if (!desktop.started() || !ApplicationDesktop::remember(world, account))
        return std::nullopt;
    const QString shots = desktop.shotsFolder();
    setReplyDelaySeconds(world.storage(), delay);

    TestChild program(NORVANE_APP_PROGRAM, {});
    if (!program.started() || pressLogin(shots, 120).isEmpty())
        return std::nullopt;
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    if (!answer(shots) ||
        !waitFor([&] { return QFileInfo::exists(shots + "/main-window.png"); }, 10 * delay + 300))
        return std::nullopt;
    const qint64 drawn = QDateTime::currentMSecsSinceEpoch();
    if (!waitFor([&] { return windowThreadIdle(program.pid()); }, 120))
        return std::nullopt;
    const qint64 idle = QDateTime::currentMSecsSinceEpoch();
    Login login;
    login.secondsToFrame = double(drawn - pressed) / 1000;
    login.secondsToIdle = double(idle - pressed) / 1000;
    login.checkingShown = QFileInfo::exists(shots + "/login-window checking.png");
    ::kill(program.pid(), SIGTERM);
    program.waitForEnd();
    login.longestGap = double(WindowThreadGaps(desktop.windowThreadGaps()).longestMs(pressed, idle)) / 1000;
    return login;
}

void print(const char* kind, int delay, const Login& login) {
    std::printf("%s login, every reply held %d s: %.1f s from the press to the main window's first frame, "
                "%.1f s until its window thread was idle; the login window %s that it checked; longest "
                "window-thread gap %.0f ms\n",
                kind, delay, login.secondsToFrame, login.secondsToIdle,
                login.checkingShown ? "showed" : "never showed", login.longestGap * 1000);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int delay = BenchSetting::intOr("NV_BENCH_REPLY_DELAY", 20);
    if (!ApplicationDesktop::missingTool().isEmpty()) {
        RatioLine::printMissingSide("bench_slow_service_login");
        return 1;
    }
    const std::optional<Login> classic =
        logIn({.user = "alice", .connectAtOnce = false}, delay, [](const QString&) { return true; });
    if (!classic) {
        std::fprintf(stderr, "bench_slow_service_login: the classic login did not reach the main window\n");
        return 1;
    }
    print("classic", delay, *classic);
    const std::optional<Login> orka = logIn({.kind = RememberedAccount::Kind::Orka,
                                             .user = "bob",
                                             .extra = {{"encryptionConfigured", false}},
                                             .connectAtOnce = false},
                                            delay, [delay](const QString& shots) {
                                                return choosePrivateKey(shots, kPrivateKey, 10 * delay + 300);
                                            });
    if (!orka) {
        std::fprintf(stderr, "bench_slow_service_login: the Orka login did not reach the main window\n");
        return 1;
    }
    print("Orka, private key set", delay, *orka);
    RatioLine("the 100 ms budget, classic login")
        .ratio(classic->longestGap, kBudgetSeconds, "longest gap")
        .goal(1.0)
        .print();
    RatioLine("the 100 ms budget, Orka login")
        .ratio(orka->longestGap, kBudgetSeconds, "longest gap")
        .goal(1.0)
        .print();
    return 0;
}
