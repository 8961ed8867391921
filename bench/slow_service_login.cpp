// The window thread of the real application during a login against an account service that holds
// every reply for NV_BENCH_REPLY_DELAY seconds (default 20), as a slow network or an overloaded
// service would: the built `norvane` on an X display of its own logs in to a classic account from
// its login window, and the longest time its window thread stood still between the Login press
// and the main window is printed against the 100 ms a window may stay unanswered. The program
// records its window thread's gaps itself (MainThreadWatchdog, named in its environment).
//
//   bench_slow_service_login

#include "ApplicationDesktop.h"
#include "BenchSetting.h"
#include "DaemonWorld.h"
#include "MainThreadWatchdog.h"
#include "RatioLine.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "TunnelPort.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

constexpr double kBudgetSeconds = 0.100;
const QString kLoginTitle = QStringLiteral("Norvane v" NORVANE_VERSION);

// The longest gap the program recorded that ended between the two moments.
double longestGapSeconds(const QString& record, qint64 fromMs, qint64 untilMs) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 longest = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const qint64 end = fields.at(0).toLongLong();
        if (end >= fromMs && end <= untilMs)
            longest = std::max(longest, fields.at(1).toLongLong());
    }
    return double(longest) / 1000;
}

int fail(const char* what) {
    std::fprintf(stderr, "bench_slow_service_login: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int delay = BenchSetting::intOr("NV_BENCH_REPLY_DELAY", 20);
    if (!ApplicationDesktop::missingTool().isEmpty()) {
        RatioLine::printMissingSide("bench_slow_service_login");
        return 1;
    }
    StandinWorld world({{"SSLPort", freeTunnelPort()}});
    if (!world.started())
        return fail("the stand-in world did not start");
    const QString shots = world.path("shots");
    ApplicationDesktop desktop(world, shots);
    if (!desktop.started() || !ApplicationDesktop::remember(world, {.user = "alice", .connectAtOnce = false}))
        return fail("the desktop or the remembered login could not be made");
    setReplyDelaySeconds(world.storage(), delay);
    const QString gaps = world.path("window-thread-gaps");
    qputenv(MainThreadWatchdog::kRecordVariable, gaps.toUtf8());

    TestChild program(NORVANE_APP_PROGRAM, {});
    QString window;
    std::optional<QPoint> login;
    if (!program.started() ||
        !waitFor([&] { return !(window = visibleWindow(kLoginTitle)).isEmpty(); }, 120) ||
        !waitFor([&] { return (login = placeOf(shots + "/login-window.txt", "mLoginButton")).has_value(); },
                 120))
        return fail("the login window did not come");
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    clickAt(window, *login);
    if (!waitFor([&] { return QFileInfo::exists(shots + "/main-window.png"); }, 10 * delay + 300))
        return fail("the main window did not come");
    const qint64 opened = QDateTime::currentMSecsSinceEpoch();
    const bool checkingShown = QFileInfo::exists(shots + "/login-window checking.png");
    ::kill(program.pid(), SIGTERM);
    program.waitForEnd();

    const double longest = longestGapSeconds(gaps, pressed, opened);
    std::printf("classic login, every reply held %d s: %.1f s from the press to the main window; the login "
                "window %s that it checked; longest window-thread gap %.0f ms\n",
                delay, double(opened - pressed) / 1000, checkingShown ? "showed" : "never showed",
                longest * 1000);
    RatioLine("the 100 ms budget").ratio(longest, kBudgetSeconds, "longest gap").goal(1.0).print();
    return 0;
}
