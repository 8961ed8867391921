/*
 * Builds the backup-set tables, a collapsible area, a column header and the exclude pane, then
 * checks their pixels, model data and signals. In the table tests a BackupSet holds the paths,
 * BackupSetTables turns it into models, and MainWindow shows those models. A change to the set's
 * paths is followed by reloadBackupSetTable() before the window is looked at. Each test calls
 * appTestApp() first, because widgets need a running application object. Colours are compared
 * within a tolerance, since smoothed text blends into its background.
 */
#include "AppTestApp.h"
#include "BackupSet.h"
#include "BackupSetTables.h"
#include "CollapsibleArea.h"
#include "DiskUsage.h"
#include "ExcludePaneView.h"
#include "ExclusionEditorModel.h"
#include "Extention.h"
#include "HostPaths.h"
#include "KitImages.h"
#include "MainWindow.h"
#include "PartialPatternModel.h"
#include "QuietBackupSetServices.h"
#include "Shots.h"
#include "TSTableView.h"
#include "TempRoot.h"
#include "iTableColumnHeaderCell.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Whether some pixel of the area is the colour, as the text's inner pixels are.
bool holdsColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    // QRect's bottom() and right() are the last row and column inside the area, so the loops
    // include them: a 10 pixel high area at top 0 ends at 9. An empty area has bottom() below
    // top(), so nothing is visited and the answer is false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Shots::near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

TEST(BackupSetTablesShots, AnExcludedPathIsDrawnLightRedInTheMainWindowsBackupSetTable) {
    appTestApp();
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    DiskUsage::writeFile(home + "/Documents/report.txt", 100);
    DiskUsage::writeFile(home + "/Music/song.ogg", 100);
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set(services, flags);
    BackupSetPaths paths;
    paths.preferencesFile = root.path("home/preferences.plist");
    set.setAccount(paths, "alice", "alice");
    // The exclusion has to be stored for the colour checks to mean anything, so any other outcome
    // ends the test here. Documents stays included and serves as the row to compare with.
    ASSERT_EQ(set.excludeSelected(home + "/Music", true), LockAttempt::Done);
    set.setSelectedFilePaths({home + "/Documents", home + "/Music"});
    // A size is given for Documents alone. Music has none, so its cell is expected to read "0
    // bytes" below although its file holds 100.
    set.setSize(home + "/Documents", 100);
    BackupSetTables tables(set);
    tables.listHomeDirectory();
    tables.reloadBackupSetTable();

    MainWindow window;
    window.showTables(tables.backupSetModel(), tables.localFilesModel());
    window.show();
    TSTableView& table = *window.backupSetTable();
    ASSERT_EQ(table.model()->rowCount(), 2);
    ASSERT_GT(window.localFilesTable()->model()->rowCount(), 1);
    const QImage shot = Shots::grab(window, "app-main-backup-set-tables");
    // visualRect() answers in the viewport's coordinates while the shot covers the whole window,
    // so the corner is mapped to the window first. Without that the check would sample pixels
    // above and to the left of the cell.
    const auto pathCell = [&](int row) {
        const QRect cell = table.visualRect(table.model()->index(row, BackupSetTableModel::kPathColumn));
        return QRect(table.viewport()->mapTo(&window, cell.topLeft()), cell.size());
    };
    // Row 1 is Music and row 0 is Documents, in the order the paths were set. Finding white in row
    // 0 as well shows that the missing red is not just a cell left undrawn in some dark colour.
    EXPECT_TRUE(holdsColour(shot, pathCell(1), Extention::lightRedColor(), 40));
    EXPECT_FALSE(holdsColour(shot, pathCell(0), Extention::lightRedColor(), 40));
    EXPECT_TRUE(holdsColour(shot, pathCell(0), Qt::white, 10));
    EXPECT_EQ(table.model()->index(1, BackupSetTableModel::kSizeColumn).data().toString(), "0 bytes");

    // The table says what to do exactly while the set is empty.
    const auto* emptyLabel = table.viewport()->findChild<QLabel*>("BackupSetEmptyLabel");
    // The pointer is used again after two reloads, so the label has to be kept and shown or hidden
    // rather than made anew.
    ASSERT_NE(emptyLabel, nullptr);
    EXPECT_FALSE(emptyLabel->isVisible());
    set.setSelectedFilePaths({});
    tables.reloadBackupSetTable();
    EXPECT_TRUE(emptyLabel->isVisible());
    Shots::grab(window, "app-main-backup-set-empty");
    set.setSelectedFilePaths({home + "/Music"});
    tables.reloadBackupSetTable();
    EXPECT_FALSE(emptyLabel->isVisible());
}

// The delete key in the backup-set table names the selected rows' paths, for the set to drop them.
TEST(BackupSetTablesShots, TheDeleteKeyInTheBackupSetTableNamesTheSelectedRows) {
    appTestApp();
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    for (const char* folder : {"/Documents", "/Music", "/Videos"})
        QDir().mkpath(home + folder);
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set(services, flags);
    set.setSelectedFilePaths({home + "/Documents", home + "/Music", home + "/Videos"});
    BackupSetTables tables(set);
    tables.reloadBackupSetTable();
    MainWindow window;
    window.showTables(tables.backupSetModel(), tables.localFilesModel());
    window.show();
    QStringList removed;
    QObject::connect(&window, &MainWindow::backupSetRowsRemoved, &window,
                     [&](const QStringList& paths) { removed = paths; });
    TSTableView& table = *window.backupSetTable();
    // Select without Clear adds to the selection. Rows 0 and 2 end up selected with row 1 between
    // them left out, so code that took the selection as one range would wrongly name Music too.
    table.selectionModel()->select(table.model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.selectionModel()->select(table.model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The key goes straight to the table, so the test does not depend on which widget has the
    // focus.
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(removed, (QStringList{home + "/Documents", home + "/Videos"}));
}

TEST(BackupSetTablesShots, ADoubleClickOnAHeadingCollapsesItsAreaAndASingleClickDoesNot) {
    appTestApp();
    auto* content = new QWidget;
    CollapsibleArea area("Backup Set", content);
    area.resize(300, 120);
    // A child widget counts as visible only once its ancestors are shown, so the area is shown
    // before the content is asked.
    area.show();
    ASSERT_TRUE(content->isVisible());
    const QPoint middle = area.heading()->rect().center() + QPoint(60, 0);
    QTest::mouseClick(area.heading(), Qt::LeftButton, {}, middle);
    EXPECT_FALSE(area.isCollapsed());
    EXPECT_TRUE(content->isVisible());
    // A simulated double click also contains a plain press and release. The single click tested
    // above must therefore have no effect of its own, or the area would toggle more than once
    // here.
    QTest::mouseDClick(area.heading(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(area.isCollapsed());
    EXPECT_FALSE(content->isVisible());
    const QImage heading = Shots::grab(*area.heading(), "backup-set-heading");
    const QImage bar = KitImages::imageNamed("backupset_heading");
    // The sample lies near the right edge, away from the title. It is compared with the image's
    // first column at the same height, so it relies on the bar looking alike along its width.
    EXPECT_TRUE(Shots::near(heading.pixelColor(heading.width() - 2, 1), bar.pixelColor(0, 1)));
    QTest::mouseDClick(area.heading(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(content->isVisible());
}

TEST(BackupSetTablesShots, TheColumnHeaderIsTheMetalBarUnderAnEngravedTitle) {
    appTestApp();
    // Each call builds its own model, view and header, so no state passes from one picture to the
    // next. The model is declared before the view and so outlives it.
    const auto drawn = [](const QString& title, const QString& name) {
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({title});
        QTableView view;
        view.setHorizontalHeader(
            new iTableColumnHeaderCell(iTableColumnHeaderCell::kPartialNameTitle, &view));
        view.setModel(&model);
        // Stretching the single column makes it fill the 320 pixel view, so the 200 pixel title
        // area examined below lies within it.
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(320, 80);
        view.show();
        return Shots::grab(*view.horizontalHeader(), name);
    };
    // A model with an empty label must give the same picture as one whose label is the title
    // passed to the header's constructor, so that title is the fallback.
    const QImage untitled = drawn(QString(), "column-header-untitled");
    EXPECT_EQ(untitled, drawn(iTableColumnHeaderCell::kPartialNameTitle, "column-header-titled"));
    const QImage metal = KitImages::imageNamed("metal_column_header");
    EXPECT_TRUE(Shots::near(untitled.pixelColor(untitled.width() - 3, 2), metal.pixelColor(0, 2)));
    const QRect titleArea(4, 0, 200, untitled.height());
    EXPECT_TRUE(holdsColour(untitled, titleArea, Qt::black, 30));
    // A different label must change the picture. Otherwise the equality above would also hold for
    // a header that ignores its model's labels.
    EXPECT_FALSE(untitled == drawn(QStringLiteral("Backup Set"), "column-header-other"));
}

// The Exclude pane's pattern column has no title of its own: its header names partial names.
TEST(BackupSetTablesShots, TheExcludePanesPatternColumnIsTitledForPartialNames) {
    appTestApp();
    ExclusionEditorModel outline({}, {});
    PartialPatternModel patterns;
    ExcludePaneView pane(outline, patterns);
    const auto* table = pane.findChild<QTableView*>("PartialPatterns");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<iTableColumnHeaderCell*>(table->horizontalHeader()), nullptr);
    // The item model base class would answer with the section number, "1", so the empty title has
    // to come from the model's own answer.
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QString());
}

} // namespace
