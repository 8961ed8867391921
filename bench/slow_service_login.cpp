// The window thread of the real application during logins against an account service that holds
// every reply for NV_BENCH_REPLY_DELAY seconds (default 20), as a slow network or an overloaded
// service would: the built `norvane` on an X display of its own logs in from its login window,
// once to a classic account and once to a new Orka account whose private key the user sets in the
// key window (the platform's configuration and the account's totals held as well). For each, the
// longest time its window thread stood still between the Login press and the main window is
// printed against the 100 ms a window may stay unanswered. The program records its window
// thread's gaps itself (MainThreadWatchdog, named in its environment by the desktop).
//
//   bench_slow_service_login

#include "ApplicationDesktop.h"
#include "BenchSetting.h"
#include "DaemonWorld.h"
#include "RatioLine.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "TunnelPort.h"
#include "WindowThreadGaps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr double kBudgetSeconds = 0.100;
const QString kLoginTitle = QStringLiteral("Norvane v" NORVANE_VERSION);
const QString kPrivateKey = QStringLiteral("bench-private-key");

struct Login {
    double seconds = 0;
    double longestGap = 0;
    bool checkingShown = false;
};

// The named place of a window's shot, clicked once the shot lists it.
bool clickPlace(const QString& window, const QString& listing, const QString& place) {
    std::optional<QPoint> point;
    if (!waitFor([&] { return (point = placeOf(listing, place)).has_value(); }, 120))
        return false;
    clickAt(window, *point);
    return true;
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
    QString window;
    if (!program.started() ||
        !waitFor([&] { return !(window = visibleWindow(kLoginTitle)).isEmpty(); }, 120) ||
        !clickPlace(window, shots + "/login-window.txt", "mLoginButton"))
        return std::nullopt;
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    if (!answer(shots) ||
        !waitFor([&] { return QFileInfo::exists(shots + "/main-window.png"); }, 10 * delay + 300))
        return std::nullopt;
    const qint64 opened = QDateTime::currentMSecsSinceEpoch();
    Login login;
    login.seconds = double(opened - pressed) / 1000;
    login.checkingShown = QFileInfo::exists(shots + "/login-window checking.png");
    ::kill(program.pid(), SIGTERM);
    program.waitForEnd();
    login.longestGap = double(WindowThreadGaps(desktop.windowThreadGaps()).longestMs(pressed, opened)) / 1000;
    return login;
}

void print(const char* kind, int delay, const Login& login) {
    std::printf("%s login, every reply held %d s: %.1f s from the press to the main window; the login "
                "window %s that it checked; longest window-thread gap %.0f ms\n",
                kind, delay, login.seconds, login.checkingShown ? "showed" : "never showed",
                login.longestGap * 1000);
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
