// The session-log window against a plain QTableView over a QStandardItemModel of the same texts.
//
// The folder holds NV_BENCH_LOGS empty session logs (default 100,000), named as the loggers name
// them, a tenth in the older form without seconds. One round of ours: the window's list read again
// from the folder (its model reset), the table's first page drawn, the table scrolled to its last
// row and that page drawn. One round of the plain table: its model filled anew with the texts ours
// shows (description and start, read once before the rounds), then the same two pages. Both
// tables are 480 x 360 on the offscreen platform. Each side's best of NV_BENCH_ROUNDS rounds
// (default 5) is compared, in elapsed and processor time; the program prints both, the ratios
// ours/plain, and the rows each showed.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "DateFormat.h"
#include "LazyScene.h"
#include "SessionLogList.h"
#include "SessionLogWindow.h"
#include "SideBySide.h"
#include "TSGradientSelectionTableView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

const char* const operations[] = {"Backup", "Restore", "Continuous_Backup", "Automatic_Sync", "Delete"};
const QSize kTableSize(480, 360);

void makeLogs(const QString& folder, int logs) {
    QDir().mkpath(folder);
    const QDateTime first(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime);
    for (int i = 0; i < logs; ++i) {
        // One log every 17 minutes and 3 seconds, so that no two start alike.
        const QDateTime start = first.addSecs(qint64(i) * 1023);
        const char* form = i % 10 == 0 ? " %m-%d-%Y-%H-%M" : " %m-%d-%Y-%H-%M-%S";
        QFile(folder + "/" + operations[i % 5] + DateFormat::format(start, form)).open(QIODevice::WriteOnly);
    }
}

// The window's texts come from the brand's table, and its trace lines go under the benchmark's
// own root rather than onto the machine.
bool useOwnRoot(const QString& folder) {
    qputenv("NORVANE_ROOT", QFile::encodeName(folder + "/root"));
    qputenv("NORVANE_RESOURCES", NORVANE_SOURCE_RESOURCES "/norvane");
    return true;
}

struct Scene {
    Scene() {
        makeLogs(folder, logs);
        ours.resize(kTableSize);
        ours.show();
        ours.sessionLogList()->reloadSessionLogs();
        const SessionLogList& list = *ours.sessionLogList();
        for (int row = 0; row < list.rowCount(); ++row)
            texts.append({list.data(list.index(row, SessionLogList::DescriptionColumn)).toString(),
                          list.data(list.index(row, SessionLogList::StartTimeColumn)).toString()});
        plain.setModel(&plainModel);
        plain.resize(kTableSize);
        plain.show();
    }

    QTemporaryDir dir;
    bool ownRoot = useOwnRoot(dir.path());
    QString folder = dir.path() + "/SessionLogs";
    int logs = BenchSetting::intOr("NV_BENCH_LOGS", 100000);
    int rounds = BenchTree::rounds();
    SessionLogWindow ours{folder};
    QList<QStringList> texts;
    QStandardItemModel plainModel;
    QTableView plain;
    BestRound oursTime{RUSAGE_SELF};
    BestRound plainTime{RUSAGE_SELF};
    int oursRows = 0;
    int plainRows = 0;
};

// The windows go before the application does.
Scene& scene() {
    return lazyScene<Scene>();
}

// The first page and the last, as a person opening the window and going to its end sees them.
void paintFirstAndLastPage(QTableView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.scrollToTop();
    view.viewport()->render(&image);
    view.scrollToBottom();
    view.viewport()->render(&image);
}

int oursOnce(Scene& s) {
    s.ours.sessionLogList()->reloadSessionLogs();
    paintFirstAndLastPage(*s.ours.tableView());
    return s.ours.sessionLogList()->rowCount();
}

void fillPlainModel(Scene& s) {
    s.plainModel.clear();
    s.plainModel.setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Start Time")});
    for (const QStringList& row : std::as_const(s.texts))
        s.plainModel.appendRow({new QStandardItem(row.at(0)), new QStandardItem(row.at(1))});
}

int plainOnce(Scene& s) {
    fillPlainModel(s);
    paintFirstAndLastPage(s.plain);
    return s.plainModel.rowCount();
}

void BM_SessionLogWindow(benchmark::State& state) {
    Scene& s = scene();
    oursOnce(s);
    for (auto _ : state)
        s.oursTime.time(state, [&] { s.oursRows = oursOnce(s); });
    state.counters["rows"] = s.oursRows;
}

void BM_PlainTable(benchmark::State& state) {
    Scene& s = scene();
    plainOnce(s);
    for (auto _ : state)
        s.plainTime.time(state, [&] { s.plainRows = plainOnce(s); });
    state.counters["rows"] = s.plainRows;
}

int report() {
    const Scene& s = scene();
    const SideBySide sides("session_log_window", s.oursTime, s.plainTime);
    if (!sides.bothRan())
        return 1;
    std::printf("\nsession_log_window: %d logs, model reset, first and last page drawn, best of %d rounds\n",
                s.logs, s.rounds);
    sides.print(
        "ours (SessionLogWindow, read from the folder):", "plain QTableView over QStandardItemModel:", 2.0);
    const bool same = s.oursRows == s.logs && s.plainRows == s.logs;
    std::printf("  rows shown: ours %d, plain %d, %s\n", s.oursRows, s.plainRows,
                same ? "every log" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = BenchTree::rounds();
    const int result = BenchmarkRun::run(
        &argc, argv,
        {{"BM_SessionLogWindow", BM_SessionLogWindow, rounds}, {"BM_PlainTable", BM_PlainTable, rounds}},
        report);
    resetScene<Scene>();
    return result;
}
