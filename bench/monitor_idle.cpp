// The monitor left alone for a minute (a user logged in, no backup running) beside the least
// program of its kind, a Qt program with a tray icon and a 10-second timer, in the same run:
// the share of one core each uses and their resident memory, with the goals of under 1 % of a
// core and at most 1.5 times the bare program's memory. Both draw off screen, on a session bus
// of the bench's own.
//
//   bench_monitor_idle [seconds]      (default 60)

#include "HostPaths.h"
#include "PrivateBus.h"
#include "ProcessCpu.h"
#include "PropertyList.h"
#include "RatioLine.h"
#include "ResidentMemory.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

struct Idle {
    double corePercent = 0;
    double peakMebibytes = 0;
};

// User plus system time of the process, in clock ticks.
long long cpuTicks(qint64 pid) {
    const std::optional<ProcessCpu> cpu = ProcessCpu::of(pid);
    return cpu ? cpu->selfTicks : -1;
}

std::unique_ptr<QProcess> start(const QString& program) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, {});
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

// Both programs over the same seconds, so a busy machine weighs on both alike.
std::pair<Idle, Idle> measure(qint64 ours, qint64 bare, int seconds) {
    const long long oursBefore = cpuTicks(ours);
    const long long bareBefore = cpuTicks(bare);
    Idle oursIdle;
    Idle bareIdle;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        oursIdle.peakMebibytes =
            std::max(oursIdle.peakMebibytes, ResidentMemory::mebibytes(ours).value_or(-1));
        bareIdle.peakMebibytes =
            std::max(bareIdle.peakMebibytes, ResidentMemory::mebibytes(bare).value_or(-1));
    }
    const double wall = ProcessCpu::ticksPerSecond() * seconds;
    oursIdle.corePercent = 100.0 * double(cpuTicks(ours) - oursBefore) / wall;
    bareIdle.corePercent = 100.0 * double(cpuTicks(bare) - bareBefore) / wall;
    return {oursIdle, bareIdle};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    TempRoot root("norvane");
    PrivateBus bus(root, PrivateBus::Kind::Session);
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "monitor_idle: no session bus could be started (dbus-daemon)\n");
        return 1;
    }
    qputenv(bus.environmentVariable(), bus.address().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString details = QDir::cleanPath(
        TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder()));
    QDir().mkpath(QFileInfo(details).path());
    PropertyList::write(details, QVariantMap{{"NorvaneUsername", "alice"}});

    const std::unique_ptr<QProcess> monitor = start(QStringLiteral(NORVANE_MONITOR_PROGRAM));
    const std::unique_ptr<QProcess> bare = start(QStringLiteral(NORVANE_BARE_TRAY_PROGRAM));
    if (!monitor || !bare) {
        RatioLine::printMissingSide("monitor_idle");
        return 1;
    }
    // Past the start, which reads and writes what a start must.
    QThread::sleep(5);
    const auto [ours, plain] = measure(monitor->processId(), bare->processId(), seconds);
    const bool bothRan = !monitor->waitForFinished(0) && !bare->waitForFinished(0);
    monitor->kill();
    bare->kill();
    monitor->waitForFinished();
    bare->waitForFinished();
    if (!bothRan) {
        RatioLine::printMissingSide("monitor_idle");
        return 1;
    }
    std::printf("\nmonitor_idle: both programs idle for %d s, off screen\n", seconds);
    std::printf("  monitor:           %5.2f %% of one core (goal < 1 %%), %6.1f MB resident at most\n",
                ours.corePercent, ours.peakMebibytes);
    std::printf("  bare tray program: %5.2f %% of one core, %6.1f MB resident at most\n", plain.corePercent,
                plain.peakMebibytes);
    RatioLine("bare tray program")
        .ratio(ours.peakMebibytes, plain.peakMebibytes, "resident memory")
        .goal(1.5)
        .print();
    return 0;
}
