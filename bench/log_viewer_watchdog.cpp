// The main thread while the built-in log viewer opens a large session log: NV_BENCH_LOG_MB
// megabytes (default 200) of log lines shown in the viewer on the offscreen platform. A watchdog
// timer ticks every 10 ms on the main thread meanwhile, and the longest gap between two ticks is
// how long the window was kept from the user. It is printed against the 100 ms a window may stay
// unanswered, beside the time the whole text took to show.
//
//   bench_log_viewer_watchdog [rounds]      (default 1)

#include "BenchSetting.h"
#include "LogViewerWindow.h"
#include "MainThreadWatchdog.h"
#include "RatioLine.h"
#include "Stopwatch.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kBudgetSeconds = 0.100;

bool writeLog(const QString& path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int line = 0; block.size() < 1024 * 1024; ++line)
        block += "12/01/2026 10:00:00 Backed up /home/alice/Documents/Projects/report " +
                 QByteArray::number(line) + ".odt (48213 bytes)\n";
    for (qint64 written = 0; written < megabytes; ++written)
        if (file.write(block) != block.size())
            return false;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int megabytes = BenchSetting::intOr("NV_BENCH_LOG_MB", 200);
    QTemporaryDir folder;
    const QString path = folder.filePath("Backup 12-01-2026-10-00-00");
    if (!folder.isValid() || !writeLog(path, megabytes)) {
        std::fprintf(stderr, "bench_log_viewer_watchdog: the log could not be written\n");
        return 1;
    }
    double longest = 0;
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        LogViewerWindow viewer;
        const MainThreadWatchdog watchdog;
        const Stopwatch watch;
        viewer.openLogViewerForFile(path);
        while (viewer.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (viewer.textView()->document()->isEmpty()) {
            std::fprintf(stderr, "bench_log_viewer_watchdog: the log was not shown\n");
            return 1;
        }
        longest = std::max(longest, watchdog.longestGapSeconds());
        slowest = std::max(slowest, watch.seconds());
    }
    std::printf(
        "log of %d MB in the viewer, worst of %d: shown whole in %.1f s; longest main-thread gap %.1f ms\n",
        megabytes, rounds, slowest, longest * 1000);
    RatioLine("the 100 ms budget").ratio(longest, kBudgetSeconds, "longest gap").goal(1.0).print();
    return 0;
}
