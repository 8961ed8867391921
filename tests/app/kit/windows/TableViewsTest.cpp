/*
 * Drives the table and outline views and their cell delegates with simulated clicks and keys, then
 * reads back either the selection model or the pixels of a grabbed picture. The helpers build a
 * two-column model and set or read a selection as a set of row numbers, so that the cases compare
 * plain integers. Each test calls appTestApp() before it creates a widget, since a QWidget needs
 * an application object. Pixel checks first map a point from the viewport to the view, because the
 * picture is of the whole view with its frame and headers.
 */
#include "AppTestApp.h"
#include "GradientTableImageCell.h"
#include "GradientTableTextCell.h"
#include "ImageAndTextCell.h"
#include "KitImages.h"
#include "Shots.h"
#include "TSOutlineView.h"
#include "TSTableView.h"
#include "TestTime.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// The model becomes a child of the parent, so a caller that passes its view has nothing to delete.
// The items of column 1 have an empty text, which leaves the cells blank.
QStandardItemModel* rowsModel(int rows, QObject* parent) {
    auto* model = new QStandardItemModel(rows, 2, parent);
    for (int row = 0; row < rows; ++row) {
        model->setItem(row, 0, new QStandardItem(QString("row %1").arg(row)));
        model->setItem(row, 1, new QStandardItem(QString()));
    }
    return model;
}

// selectedIndexes() gives one index per cell, so a fully selected row of two columns comes up
// twice; the set folds both into one row number.
std::set<int> selectedRows(const QAbstractItemView& view) {
    std::set<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return rows;
}

// Select without Clear adds to what is selected, so {1, 2, 3} ends as three whole rows. The
// current index is not moved by this, only the selection.
void selectRows(QAbstractItemView& view, const std::set<int>& rows) {
    view.selectionModel()->clearSelection();
    for (const int row : rows)
        view.selectionModel()->select(view.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The click goes to the viewport because visualRect() answers in viewport coordinates. The row has
// to be in sight, as the centre of a cell scrolled away lies outside the viewport.
void rightClick(QAbstractItemView& view, int row) {
    QTest::mouseClick(view.viewport(), Qt::RightButton, {},
                      view.visualRect(view.model()->index(row, 0)).center());
}

TEST(TableViews, ARightClickKeepsATableSelectionHoldingTheRowAndAnOutlineSelectsTheRowAlone) {
    appTestApp();
    struct Case {
        const char* name;
        bool outline;
        int clicked;
        std::set<int> expected;
    };
    // With rows 1 to 3 selected, a click on row 2 leaves all three in the table but only row 2 in
    // the outline. A click on row 4, outside the selection, gives {4} in both.
    for (const Case& test : QList<Case>{
             {"table, an unselected row", false, 4, {4}},
             {"table, a selected row", false, 2, {1, 2, 3}},
             {"outline, an unselected row", true, 4, {4}},
             {"outline, a selected row", true, 2, {2}},
         }) {
        std::unique_ptr<QAbstractItemView> view;
        if (test.outline)
            view = std::make_unique<TSOutlineView>();
        else
            view = std::make_unique<TSTableView>();
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The view owns its model, so both go at the end of each pass and no selection carries
        // over into the next case.
        view->setModel(rowsModel(6, view.get()));
        view->resize(300, 300);
        view->show();
        selectRows(*view, {1, 2, 3});
        rightClick(*view, test.clicked);
        EXPECT_EQ(selectedRows(*view), test.expected) << test.name;
        // The clicked row becomes the current one even where the selection stays as it was.
        EXPECT_EQ(view->currentIndex().row(), test.clicked) << test.name;
    }
}

TEST(TableViews, TheDeleteKeysAskForTheDeletionAndControlASelectsAll) {
    appTestApp();
    TSTableView view;
    view.setModel(rowsModel(4, &view));
    // A typed letter could otherwise open an editor, which would take the keys that follow.
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.resize(300, 200);
    view.show();
    view.setCurrentIndex(view.model()->index(1, 0));
    int requests = 0;
    QObject::connect(&view, &TSTableView::deleteBackupSet, &view, [&] { ++requests; });
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(requests, 1);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(requests, 2);
    // Other keys are the table's alone, as before.
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Down);
    // No text begins with an X, so the keyboard search leaves row 1 current, and Down then moves
    // from 1 to 2.
    EXPECT_EQ(view.currentIndex().row(), 2);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(view), (std::set<int>{0, 1, 2, 3}));
    // Still 2 from Delete and Backspace: X, Down and Control+A have added no request.
    EXPECT_EQ(requests, 2);
}

// A table of three rows, each as tall as the highlight image, the middle one selected.
struct HighlightedTable {
    HighlightedTable() {
        view.setModel(rowsModel(3, &view));
        view.setItemDelegateForColumn(0, new GradientTableTextCell(&view));
        view.setItemDelegateForColumn(1, new GradientTableImageCell(&view));
        // A header's minimum section size wins over a smaller default size, so it is lowered
        // before the 18 pixels are set.
        view.verticalHeader()->setMinimumSectionSize(1);
        view.verticalHeader()->setDefaultSectionSize(18);
        view.verticalHeader()->hide();
        view.horizontalHeader()->hide();
        view.setColumnWidth(0, 120);
        view.setColumnWidth(1, 60);
        view.setShowGrid(false);
        // The columns and rows need 180 by 54 pixels, which fits into this size without scroll
        // bars.
        view.resize(200, 80);
        view.selectRow(1);
    }
    // A point of the selected row's image cell, which holds no image.
    QColor selectedPixel(const QString& shot) {
        const QRect cell = view.visualRect(view.model()->index(1, 1));
        const QImage image = Shots::grab(view, shot);
        // The offset (5, 9) is the same point the test reads from the highlight images, halfway
        // down a row of 18 pixels, so the two colours can be compared directly.
        const QPoint inView = view.viewport()->mapTo(&view, cell.topLeft() + QPoint(5, 9));
        return image.pixelColor(inView);
    }

    TSTableView view;
};

TEST(TableViews, ASelectedRowOfAnInactiveWindowIsDrawnWithTheGreyHighlight) {
    appTestApp();
    const QColor grey = KitImages::imageNamed("highlight_grey").pixelColor(5, 9);
    const QColor blue = KitImages::imageNamed("highlight_blue").pixelColor(5, 9);
    // Were the two highlights nearly alike, the checks below could pass with the wrong one drawn.
    ASSERT_FALSE(Shots::near(grey, blue, 10));

    HighlightedTable inactive;
    QWidget other;
    other.show();
    inactive.view.show();
    // Activating the other window makes the table's window the inactive one before its picture is
    // taken.
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(Shots::near(inactive.selectedPixel("table-views-inactive"), grey));

    HighlightedTable active;
    active.view.show();
    QApplication::setActiveWindow(&active.view);
    active.view.setFocus();
    // Focus can arrive only as events are handled; without the wait the picture might be taken
    // before the table is drawn as active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return active.view.hasFocus(); }, TestTime::scaled(5000)));
    EXPECT_TRUE(Shots::near(active.selectedPixel("table-views-active"), blue));
}

TEST(TableViews, TheBackgroundImageFillsTheTableUnderItsRows) {
    appTestApp();
    TSTableView view;
    view.setModel(rowsModel(1, &view));
    view.resize(200, 150);
    QImage ground(4, 4, QImage::Format_RGB32);
    ground.fill(QColor(30, 140, 60));
    view.setBackgroundImage(ground);
    view.show();
    const QImage drawn = Shots::grab(view, "table-views-background");
    // A single row leaves the lower part of the view empty, so 5 pixels above the viewport's
    // bottom edge there is only the background to see.
    const QPoint belowRows = view.viewport()->mapTo(&view, QPoint(100, view.viewport()->height() - 5));
    EXPECT_TRUE(Shots::near(drawn.pixelColor(belowRows), QColor(30, 140, 60)));
    view.clearBackgroundImage();
    EXPECT_FALSE(Shots::near(Shots::grab(view, "table-views-no-background").pixelColor(belowRows),
                             QColor(30, 140, 60)));
}

TEST(TableViews, TheImageAndTextCellKeepsASliceForTheImageAndTheRestForTheText) {
    appTestApp();
    // The image starts 3 pixels in from the left, 10 + 3 = 13, and is centred in the height: 20 +
    // (30 - 16) / 2 = 27.
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 30), QSize(16, 16)),
              QRect(13, 27, 16, 16));
    // Declared before the view, so that it is destroyed after the view that shows it.
    QStandardItemModel model(1, 1);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    auto* item = new QStandardItem(QStringLiteral("Documents"));
    item->setIcon(QIcon(red));
    model.setItem(0, 0, item);
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.setShowGrid(false);
    auto* cell = new ImageAndTextCell(&view);
    view.setItemDelegateForColumn(0, cell);
    view.setColumnWidth(0, 150);
    view.verticalHeader()->setDefaultSectionSize(30);
    view.resize(200, 60);
    view.show();

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.decorationSize = QSize(16, 16);
    // The same text without an icon is the yardstick, so the difference of 16 is the image's width
    // and the font's size does not matter.
    QStandardItemModel plain(1, 1);
    plain.setItem(0, 0, new QStandardItem(QStringLiteral("Documents")));
    EXPECT_EQ(cell->sizeHint(option, model.index(0, 0)).width(),
              cell->sizeHint(option, plain.index(0, 0)).width() + 16);

    const QImage drawn = Shots::grab(view, "table-views-image-and-text");
    const QRect frame = view.visualRect(model.index(0, 0));
    // The margin of 3 plus half the image's width of 16, and half the row's height of 30.
    const QPoint imageCentre = view.viewport()->mapTo(&view, frame.topLeft() + QPoint(3 + 8, 15));
    EXPECT_TRUE(Shots::near(drawn.pixelColor(imageCentre), Qt::red));
    // One pixel in lies within the margin of 3, which the image must leave free.
    const QPoint leftMargin = view.viewport()->mapTo(&view, frame.topLeft() + QPoint(1, 15));
    EXPECT_FALSE(Shots::near(drawn.pixelColor(leftMargin), Qt::red));

    view.edit(model.index(0, 0));
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Both rectangles are in viewport coordinates, so the editor must begin at least 19 pixels
    // into the cell, clear of the image and its margin.
    EXPECT_GE(editor->geometry().left(), frame.left() + 16 + 3);
}

} // namespace
