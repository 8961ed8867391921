// The daemon left alone (no job due, nobody using the machine) for a minute: the share of one
// core it uses and its resident memory, next to the goals of under 1 % and under 40 MB.
//
//   bench_daemon_idle [seconds]      (default 60)

#include "ProcessCpu.h"
#include "ResidentMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

// User plus system time of the process, in clock ticks.
long long cpuTicks(qint64 pid) {
    const std::optional<ProcessCpu> cpu = ProcessCpu::of(pid);
    return cpu ? cpu->selfTicks : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("resources"));
    QFile::copy(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/norvane/Localizable.plist",
                root.filePath("resources/Localizable.plist"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_ROOT", root.filePath("root"));
    environment.insert("NORVANE_RESOURCES", root.filePath("resources"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("NORVANE_CONSOLE_USER", QString::fromLocal8Bit(getpwuid(getuid())->pw_name));
    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral(NORVANE_DAEMON_PROGRAM), {});
    if (!daemon.waitForStarted()) {
        std::fprintf(stderr, "the daemon did not start\n");
        return 1;
    }
    QThread::sleep(5);
    const qint64 pid = daemon.processId();
    const long long before = cpuTicks(pid);
    double peak = 0;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        peak = std::max(peak, ResidentMemory::mebibytes(pid).value_or(-1));
    }
    const long long used = cpuTicks(pid) - before;
    daemon.kill();
    daemon.waitForFinished();
    const double percent = 100.0 * double(used) / ProcessCpu::ticksPerSecond() / seconds;
    std::printf(
        "daemon idle for %d s: %.2f %% of one core (goal < 1 %%), %.1f MB resident at most (goal < 40 MB)\n",
        seconds, percent, peak);
    return 0;
}
