// The remote browser's tree against a plain QTreeView over a QStandardItemModel.
//
// NV_BENCH_ROWS entries (default 100,000) of one remote folder listing, one in a hundred a
// folder, already learnt by the remote table as the listing parser leaves them. A round of ours
// lists them into the remote outline's model as a whole new root (sorted folders first, each
// name checked, a node per entry: what a root listing or a snapshot switch does), resets the
// outline over it with its check boxes and row pictures, draws the first page and then the last
// after a scroll to the end, 640 x 400 on the offscreen platform. A round of the plain tree does
// the same with a QStandardItemModel filled with the same texts in the same order. Each side's
// best of NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed and processor time; the
// program prints both and the ratios ours/plain.
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "BrowserIcons.h"
#include "RatioLine.h"
#include "RemoteTreeModel.h"
#include "TSOutlineView.h"
#include "TSUtility.h"

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

struct Scene {
    Scene() {
        // Our code's trace lines, if any, stay inside the benchmark's own machine.
        qputenv("NORVANE_ROOT", root.path().toUtf8());
        entries.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const bool folder = row % 100 == 0;
            const QString name = folder ? QString("Folder %1").arg(row) : QString("Document %1.odt").arg(row);
            TSUtility::setDirNode(folder ? "d" : "-", QString::number(row % 977 * 1024 + 1), name, "/");
            entries << QVariantMap{{"filePath", name},
                                   {"fileSize", QString::number(row % 977 * 1024 + 1)},
                                   {"fileModificationDate", QString("2026-12-%1 10:00").arg(row % 28 + 1)}};
        }
        ours.setModel(&model);
        model.setIconSource(std::make_shared<BrowserIcons>());
        for (QTreeView* view : {static_cast<QTreeView*>(&ours), &plain}) {
            view->resize(640, 400);
            view->show();
        }
    }

    int rows = BenchSetting::intOr("NV_BENCH_ROWS", 100000);
    int rounds = BenchTree::rounds();
    QTemporaryDir root;
    QVariantList entries;
    RemoteTreeModel model;
    TSOutlineView ours;
    QTreeView plain;
    std::unique_ptr<QStandardItemModel> plainModel;
    BestRound oursTime{RUSAGE_SELF};
    BestRound plainTime{RUSAGE_SELF};
    QString oursLastName;
    QString plainLastName;
};

std::unique_ptr<Scene>& sceneHolder() {
    static std::unique_ptr<Scene> holder;
    return holder;
}

Scene& scene() {
    if (!sceneHolder())
        sceneHolder() = std::make_unique<Scene>();
    return *sceneHolder();
}

// The first page drawn, then the last; the name of the last row, which both sides must show.
QString drawFirstAndLastPage(QTreeView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    view.scrollToBottom();
    view.viewport()->render(&image);
    return view.model()->index(view.model()->rowCount() - 1, RemoteTreeModel::NameColumn).data().toString();
}

void oursRound(Scene& s) {
    s.model.setRootListing(s.entries);
    s.oursLastName = drawFirstAndLastPage(s.ours);
}

// The plain tree's texts in our order, taken from our model before the clock runs.
const QList<QStringList>& texts(Scene& s) {
    static const QList<QStringList> made = [&] {
        s.model.setRootListing(s.entries);
        QList<QStringList> all;
        for (int row = 0; row < s.model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < RemoteTreeModel::ColumnCount; ++column)
                cells << s.model.index(row, column).data().toString();
            all << cells;
        }
        return all;
    }();
    return made;
}

void plainRound(Scene& s, const QList<QStringList>& all) {
    auto model = std::make_unique<QStandardItemModel>(int(all.size()), RemoteTreeModel::ColumnCount);
    for (int row = 0; row < all.size(); ++row) {
        for (int column = 0; column < RemoteTreeModel::ColumnCount; ++column)
            model->setItem(row, column, new QStandardItem(all.at(row).at(column)));
    }
    s.plain.setModel(model.get());
    s.plainModel = std::move(model);
    s.plainLastName = drawFirstAndLastPage(s.plain);
}

void BM_RemoteTree(benchmark::State& state) {
    Scene& s = scene();
    oursRound(s);
    for (auto _ : state)
        s.oursTime.time(state, [&] { oursRound(s); });
}

void BM_PlainTree(benchmark::State& state) {
    Scene& s = scene();
    const QList<QStringList>& all = texts(s);
    plainRound(s, all);
    for (auto _ : state)
        s.plainTime.time(state, [&] { plainRound(s, all); });
}

int report() {
    const Scene& s = scene();
    if (!s.oursTime.elapsed().known() || !s.plainTime.elapsed().known()) {
        RatioLine::printMissingSide("remote_tree");
        return 1;
    }
    std::printf("\nremote_tree: %d entries of one folder; rows made, reset, first page, scroll to the end; "
                "best of %d rounds\n",
                s.rows, s.rounds);
    std::printf("  ours (RemoteTreeModel in the outline):      %8.3f s elapsed, %8.3f s processor\n",
                s.oursTime.elapsed().seconds(), s.oursTime.processor().seconds());
    std::printf("  plain QTreeView over QStandardItemModel:    %8.3f s elapsed, %8.3f s processor\n",
                s.plainTime.elapsed().seconds(), s.plainTime.processor().seconds());
    RatioLine("plain")
        .ratio(s.oursTime.elapsed().seconds(), s.plainTime.elapsed().seconds(), "elapsed")
        .goal(2.0)
        .ratio(s.oursTime.processor().seconds(), s.plainTime.processor().seconds(), "processor")
        .print();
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
        &argc, argv, {{"BM_RemoteTree", BM_RemoteTree, rounds}, {"BM_PlainTree", BM_PlainTree, rounds}},
        report);
    sceneHolder().reset();
    return result;
}
