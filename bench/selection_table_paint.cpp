// The gradient-selection table against a plain QTableView, painting a full scroll.
//
// One model of NV_BENCH_ROWS rows (default 100,000) of three short texts, every row selected, so
// that every row painted carries the selection: ours draws the highlight image under it, the
// plain table the style's selection colour. Each view, 640 x 400 on the offscreen platform, is
// scrolled from the first row to the last a page at a time and its rows drawn into an image at
// each step. Each side's best of NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed and
// processor time; the program prints both, the ratios ours/plain, and the pages each drew.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "LazyScene.h"
#include "SideBySide.h"
#include "TSGradientSelectionTableView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

class FileRows : public QAbstractTableModel {
public:
    explicit FileRows(int rows) : mRows(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : mRows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return QVariant();
        switch (index.column()) {
        case 0:
            return QString("Document %1.odt").arg(index.row());
        case 1:
            return QString("%1 KB").arg(index.row() % 977 + 1);
        default:
            return QStringLiteral("Dec 09, 2026 08:07:20 AM");
        }
    }

private:
    int mRows;
};

struct Scene {
    Scene() {
        for (QTableView* view : {static_cast<QTableView*>(&ours), &plain}) {
            view->setModel(&model);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->selectAll();
            view->resize(640, 400);
            view->show();
        }
    }

    int rows = BenchSetting::intOr("NV_BENCH_ROWS", 100000);
    int rounds = BenchTree::rounds();
    FileRows model{rows};
    TSGradientSelectionTableView ours;
    QTableView plain;
    BestRound oursTime{RUSAGE_SELF};
    BestRound plainTime{RUSAGE_SELF};
    int oursPages = 0;
    int plainPages = 0;
};

// The views go before the application does.
Scene& scene() {
    return lazyScene<Scene>();
}

// Scrolls through the whole table, drawing the visible rows at each page; the pages drawn.
int scrollOnce(QTableView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    int pages = 0;
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(value);
        view.viewport()->render(&image);
        ++pages;
        if (value >= bar->maximum())
            return pages;
    }
}

void BM_GradientSelectionTable(benchmark::State& state) {
    Scene& s = scene();
    scrollOnce(s.ours);
    for (auto _ : state)
        s.oursTime.time(state, [&] { s.oursPages = scrollOnce(s.ours); });
    state.counters["pages"] = s.oursPages;
}

void BM_PlainTable(benchmark::State& state) {
    Scene& s = scene();
    scrollOnce(s.plain);
    for (auto _ : state)
        s.plainTime.time(state, [&] { s.plainPages = scrollOnce(s.plain); });
    state.counters["pages"] = s.plainPages;
}

int report() {
    const Scene& s = scene();
    const SideBySide sides("selection_table_paint", s.oursTime, s.plainTime);
    if (!sides.bothRan())
        return 1;
    std::printf("\nselection_table_paint: %d rows, every one selected, best of %d rounds\n", s.rows,
                s.rounds);
    sides.print("ours (TSGradientSelectionTableView):", "plain QTableView:", 1.2);
    const bool same = s.oursPages == s.plainPages;
    std::printf("  pages drawn: ours %d, plain %d, %s\n", s.oursPages, s.plainPages,
                same ? "the same" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = BenchTree::rounds();
    const int result = BenchmarkRun::run(&argc, argv,
                                         {{"BM_GradientSelectionTable", BM_GradientSelectionTable, rounds},
                                          {"BM_PlainTable", BM_PlainTable, rounds}},
                                         report);
    resetScene<Scene>();
    return result;
}
