// The local outline of the backup set against a plain QTreeView over a QStandardItemModel.
//
// One folder of NV_BENCH_ROWS files (default 100,000) beside nothing else in a place. A round of
// ours builds the outline for the place (the set's rules settle the place's states, the top row
// is listed on a worker), opens the folder (listed on a worker, each row given its state), draws
// the first page and then the last after a scroll to the end, and ticks the folder, 640 x 400 on
// the offscreen platform. A round of the plain tree does the same with a QStandardItemModel of the
// same names, ticking the folder's item. Each side's best of NV_BENCH_ROUNDS rounds (default 5) is
// compared in elapsed and processor time; the program prints both, the ratios ours/plain and the
// longest tick of ours, which the window thread must get through in 100 ms.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "LazyScene.h"
#include "LocalOutlineModel.h"
#include "SideBySide.h"
#include "Stopwatch.h"
#include "TSOutlineView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

struct Scene {
    Scene() {
        // Our code's trace lines, if any, stay inside the benchmark's own machine.
        qputenv("NORVANE_ROOT", root.path().toUtf8());
        QDir().mkpath(folder());
        for (int row = 0; row < rows; ++row) {
            QFile file(folder() + QString("/Document %1.odt").arg(row));
            file.open(QIODevice::WriteOnly);
        }
        // Every row is one line high, as in the main window.
        for (QTreeView* view : {static_cast<QTreeView*>(&ours), &plain}) {
            view->setUniformRowHeights(true);
            view->resize(640, 400);
            view->show();
        }
        ours.setModel(&outline);
    }
    QString place() const { return root.path() + "/place"; }
    QString folder() const { return place() + "/big"; }

    int rows = BenchSetting::intOr("NV_BENCH_ROWS", 100000);
    int rounds = BenchTree::rounds();
    QTemporaryDir root;
    BackupSetModel set{LocalTreeRules(false, QString(), {}), {}};
    LocalOutlineModel outline{set};
    TSOutlineView ours;
    QTreeView plain;
    std::unique_ptr<QStandardItemModel> plainModel;
    BestRound oursTime{RUSAGE_SELF};
    BestRound plainTime{RUSAGE_SELF};
    double longestTickMs = 0;
    QString oursLastName;
    QString plainLastName;
};

Scene& scene() {
    return lazyScene<Scene>();
}

// The first page drawn, then the last; the name of the last row, which both sides must show.
QString drawFirstAndLastPage(QTreeView& view, const QModelIndex& folder) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    view.scrollToBottom();
    view.viewport()->render(&image);
    const QAbstractItemModel* model = view.model();
    return model->index(model->rowCount(folder) - 1, 0, folder).data().toString();
}

void oursRound(Scene& s) {
    s.set.load({}, {});
    s.outline.showPlace(s.place());
    s.outline.waitForListings();
    const QModelIndex folder = s.outline.indexOfPath(s.folder());
    s.outline.fetchMore(folder);
    s.outline.waitForListings();
    s.ours.expand(folder);
    s.oursLastName = drawFirstAndLastPage(s.ours, folder);
    const Stopwatch tick;
    s.outline.setData(folder, Qt::Checked, Qt::CheckStateRole);
    s.longestTickMs = std::max(s.longestTickMs, tick.milliseconds());
}

void plainRound(Scene& s) {
    auto model = std::make_unique<QStandardItemModel>();
    auto* folder = new QStandardItem(QStringLiteral("big"));
    folder->setCheckable(true);
    QList<QStandardItem*> children;
    children.reserve(s.rows);
    for (const QString& name : QDir(s.folder()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto* child = new QStandardItem(name);
        child->setCheckable(true);
        children << child;
    }
    folder->appendRows(children);
    model->appendRow(folder);
    s.plain.setModel(model.get());
    s.plainModel = std::move(model);
    const QModelIndex index = s.plainModel->indexFromItem(folder);
    s.plain.expand(index);
    s.plainLastName = drawFirstAndLastPage(s.plain, index);
    folder->setCheckState(Qt::Checked);
}

void BM_BackupSetTree(benchmark::State& state) {
    Scene& s = scene();
    oursRound(s);
    for (auto _ : state)
        s.oursTime.time(state, [&] { oursRound(s); });
}

void BM_PlainTree(benchmark::State& state) {
    Scene& s = scene();
    plainRound(s);
    for (auto _ : state)
        s.plainTime.time(state, [&] { plainRound(s); });
}

int report() {
    const Scene& s = scene();
    const SideBySide sides("backup_set_tree", s.oursTime, s.plainTime);
    if (!sides.bothRan())
        return 1;
    std::printf("\nbackup_set_tree: a folder of %d files; listed, reset, first page, scroll to the end, "
                "ticked; best of %d rounds\n",
                s.rows, s.rounds);
    sides.print("ours (LocalOutlineModel in the outline):", "plain QTreeView over QStandardItemModel:", 2.0);
    std::printf("  longest tick of the folder: %.1f ms (goal 100 ms)\n", s.longestTickMs);
    const bool same = s.oursLastName == s.plainLastName && !s.oursLastName.isEmpty();
    std::printf("  last row: %s\n", same ? "the same on both sides" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = BenchTree::rounds();
    const int result = BenchmarkRun::run(
        &argc, argv, {{"BM_BackupSetTree", BM_BackupSetTree, rounds}, {"BM_PlainTree", BM_PlainTree, rounds}},
        report);
    resetScene<Scene>();
    return result;
}
