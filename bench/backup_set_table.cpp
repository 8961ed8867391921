// The main window's backup-set table against a plain QTableView over a QStandardItemModel.
//
// NV_BENCH_ROWS paths (default 100,000) of real files in a temporary folder, each with a size,
// one of them excluded by the user. A round of ours makes the table's model afresh (each drawn
// row's file read once: whether it exists, its date, whether it is excluded), shows it in the backup-set
// table of the main window (its cells, header and icons), draws the first page and then the last
// after a scroll to the end, 640 x 400 on the offscreen platform. A round of the plain table does
// the same with a QStandardItemModel filled with the same texts. Each side's best of
// NV_BENCH_ROUNDS rounds (default 5) is compared, in elapsed and processor time; the program
// prints both and the ratios ours/plain.
#include "BackupSet.h"
#include "BackupSetTableModel.h"
#include "BackupSetTableViews.h"
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "LazyScene.h"
#include "QuietBackupSetServices.h"
#include "SideBySide.h"
#include "TSTableView.h"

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

// The files, a thousand to a folder, and the set that selects them all.
struct Scene {
    Scene() {
        BackupSetPaths paths;
        paths.preferencesFile = folder.filePath("preferences.plist");
        set.setAccount(paths, "bench", "bench");
        QStringList selected;
        selected.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const QString sub = folder.filePath(QString("f%1").arg(row / 1000));
            if (row % 1000 == 0)
                QDir().mkpath(sub);
            const QString path = sub + QString("/Document %1.odt").arg(row);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            selected << path;
        }
        set.setSelectedFilePaths(selected);
        for (int row = 0; row < rows; ++row)
            set.setSize(selected.at(row), quint64(row % 977 + 1) * 1024);
        set.excludeSelected(selected.at(rows / 2), true);
        ours = std::unique_ptr<TSTableView>(BackupSetTableViews::makeBackupSetTable(nullptr));
        for (QTableView* view : {static_cast<QTableView*>(ours.get()), &plain}) {
            view->resize(640, 400);
            view->show();
        }
    }

    int rows = BenchSetting::intOr("NV_BENCH_ROWS", 100000);
    int rounds = BenchTree::rounds();
    QTemporaryDir folder;
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set{services, flags};
    std::unique_ptr<TSTableView> ours;
    QTableView plain;
    std::unique_ptr<BackupSetTableModel> oursModel;
    std::unique_ptr<QStandardItemModel> plainModel;
    BestRound oursTime{RUSAGE_SELF};
    BestRound plainTime{RUSAGE_SELF};
    QString oursLastPath;
    QString plainLastPath;
};

Scene& scene() {
    return lazyScene<Scene>();
}

// The first page drawn, then the last; the path of the last row, which both sides must show.
QString drawFirstAndLastPage(QTableView& view, int pathColumn) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
    view.scrollToBottom();
    view.viewport()->render(&image);
    return view.model()->index(view.model()->rowCount() - 1, pathColumn).data().toString();
}

void oursRound(Scene& s) {
    auto model = std::make_unique<BackupSetTableModel>(s.set);
    model->reloadData();
    BackupSetTableViews::showBackupSet(*s.ours, *model);
    s.oursModel = std::move(model);
    s.oursLastPath = drawFirstAndLastPage(*s.ours, BackupSetTableModel::kPathColumn);
}

// The plain table's texts, taken from a model of ours before the clock runs.
struct Texts {
    QStringList paths;
    QStringList sizes;
    QStringList dates;
};

const Texts& texts(Scene& s) {
    static Texts made = [&] {
        BackupSetTableModel model(s.set);
        model.reloadData();
        Texts all;
        for (int row = 0; row < model.rowCount(); ++row) {
            all.paths << model.index(row, BackupSetTableModel::kPathColumn).data().toString();
            all.sizes << model.index(row, BackupSetTableModel::kSizeColumn).data().toString();
            all.dates << model.index(row, BackupSetTableModel::kDateColumn).data().toString();
        }
        return all;
    }();
    return made;
}

void plainRound(Scene& s, const Texts& all) {
    auto model = std::make_unique<QStandardItemModel>(int(all.paths.size()), 4);
    for (int row = 0; row < all.paths.size(); ++row) {
        model->setItem(row, 1, new QStandardItem(all.paths.at(row)));
        model->setItem(row, 2, new QStandardItem(all.sizes.at(row)));
        model->setItem(row, 3, new QStandardItem(all.dates.at(row)));
    }
    s.plain.setModel(model.get());
    s.plainModel = std::move(model);
    s.plainLastPath = drawFirstAndLastPage(s.plain, 1);
}

void BM_BackupSetTable(benchmark::State& state) {
    Scene& s = scene();
    oursRound(s);
    for (auto _ : state)
        s.oursTime.time(state, [&] { oursRound(s); });
}

void BM_PlainTable(benchmark::State& state) {
    Scene& s = scene();
    const Texts& all = texts(s);
    plainRound(s, all);
    for (auto _ : state)
        s.plainTime.time(state, [&] { plainRound(s, all); });
}

int report() {
    const Scene& s = scene();
    const SideBySide sides("backup_set_table", s.oursTime, s.plainTime);
    if (!sides.bothRan())
        return 1;
    std::printf("\nbackup_set_table: %d paths, one excluded; model made, first page, scroll to the end; "
                "best of %d rounds\n",
                s.rows, s.rounds);
    sides.print("ours (BackupSetTableModel in the backup-set table):",
                "plain QTableView over QStandardItemModel:", 2.0);
    const bool same = s.oursLastPath == s.plainLastPath && !s.oursLastPath.isEmpty();
    std::printf("  last row: %s\n", same ? "the same on both sides" : "DIFFERENT");
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = BenchTree::rounds();
    const int result = BenchmarkRun::run(
        &argc, argv,
        {{"BM_BackupSetTable", BM_BackupSetTable, rounds}, {"BM_PlainTable", BM_PlainTable, rounds}}, report);
    resetScene<Scene>();
    return result;
}
