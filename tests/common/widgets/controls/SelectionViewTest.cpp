/*
 * Checks how the kit's outline and table views paint a selected row, and what a right click does
 * to the selection. The drawing tests show a view on the fixture's five-row model, select a row,
 * settle the focus or the active window, then grab the viewport and read a pixel near the row's
 * right end. The grab is repeated after the focus or the active window changes.
 */
#include "TSGradientSelectionOutlineView.h"
#include "TSGradientSelectionTableView.h"

#include "QtPrinters.h"
#include "Shots.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

bool isBlue(const QColor& color) {
    // The margin of 60 keeps out white and the greys, whose red and blue are equal: (100, 150,
    // 200) passes, since 200 is above 160.
    return color.blue() > color.red() + 60;
}

bool isGrey(const QColor& color) {
    // Neighbouring channels may differ by up to 7, and the lightness limit keeps out white, which
    // is 255: (180, 182, 185) passes.
    return std::abs(color.red() - color.green()) < 8 && std::abs(color.green() - color.blue()) < 8 &&
           color.lightness() < 220;
}

class SelectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        for (int row = 0; row < 5; ++row)
            model.appendRow(new QStandardItem(QString("Row %1").arg(row)));
    }

    // The colour at the right end of the row, clear of its text.
    QColor rowColour(QAbstractItemView& view, const QImage& shot, int row) {
        // visualRect() is in the viewport's coordinates, so the shot must be of the viewport and
        // not of the whole view.
        const QRect rect = view.visualRect(model.index(row, 0));
        return shot.pixelColor(view.viewport()->width() - 4, rect.center().y());
    }

    void show(QAbstractItemView& view) {
        view.setModel(&model);
        view.resize(240, 160);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestTime::scaled(5000)));
    }

    void focus(QAbstractItemView& view) {
        view.activateWindow();
        // Activation arrives through the event loop, and hasFocus() is true only in the active
        // window, so the wait comes before the focus is given. The view must already be shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view, TestTime::scaled(5000)));
        view.setFocus();
        ASSERT_TRUE(view.hasFocus());
    }

    QStandardItemModel model;
};

TEST_F(SelectionViewTest, TheOutlineHighlightsTheSelectedRowBlueWithTheFocusAndGreyWithout) {
    TSGradientSelectionOutlineView view;
    show(view);
    view.selectionModel()->select(model.index(2, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    focus(view);

    const QImage focused = Shots::grab(*view.viewport(), "outline-selection-focused");
    EXPECT_TRUE(isBlue(rowColour(view, focused, 2)));
    EXPECT_TRUE(Shots::near(rowColour(view, focused, 1), Qt::white));
    EXPECT_TRUE(Shots::near(rowColour(view, focused, 3), Qt::white));

    // Leaves the selection and the active window as they were, so only the focus can account for
    // the change of colour.
    view.clearFocus();
    const QImage unfocused = Shots::grab(*view.viewport(), "outline-selection-unfocused");
    EXPECT_TRUE(isGrey(rowColour(view, unfocused, 2)));
    EXPECT_TRUE(Shots::near(rowColour(view, unfocused, 1), Qt::white));

    view.selectionModel()->clearSelection();
    const QImage none = Shots::grab(*view.viewport(), "outline-selection-none");
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(Shots::near(rowColour(view, none, row), Qt::white)) << row;
}

TEST_F(SelectionViewTest, TheTableHighlightsTheSelectedRowGreyWithOrWithoutTheFocus) {
    TSGradientSelectionTableView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    show(view);
    view.selectRow(1);
    focus(view);

    const QImage focused = Shots::grab(*view.viewport(), "table-selection-focused");
    EXPECT_TRUE(isGrey(rowColour(view, focused, 1)));
    EXPECT_TRUE(Shots::near(rowColour(view, focused, 0), Qt::white));
    EXPECT_TRUE(Shots::near(rowColour(view, focused, 2), Qt::white));
    view.clearFocus();
    const QImage unfocused = Shots::grab(*view.viewport(), "table-selection-unfocused");
    // Compared exactly, without a tolerance: the focus must make no difference at all to the
    // table's colour.
    EXPECT_EQ(rowColour(view, unfocused, 1), rowColour(view, focused, 1));
}

// The scheduler's table: blue while its window is the key window, though another view of it has the
// keyboard, grey once another window is; the highlight stops 2 pixels above the row's bottom.
TEST_F(SelectionViewTest, TheTablesHighlightFollowsTheKeyWindow) {
    QWidget window;
    auto* view = new TSGradientSelectionTableView("selectionGradientBlue", "selectionGradientGrey", &window);
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    layout->addWidget(field);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setModel(&model);
    window.resize(240, 220);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    view->selectRow(1);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestTime::scaled(5000)));
    // Moves the keyboard focus out of the table, so a blue row can only come from the window being
    // active.
    field->setFocus();

    const QImage key = Shots::grab(*view->viewport(), "table-selection-key-window");
    const QRect row = view->visualRect(model.index(1, 0));
    const int right = view->viewport()->width() - 4;
    EXPECT_TRUE(isBlue(key.pixelColor(right, row.center().y())));
    EXPECT_TRUE(isBlue(key.pixelColor(right, row.bottom() - 2)));
    EXPECT_FALSE(isBlue(key.pixelColor(right, row.bottom()))) << "the row's last 2 pixels stay clear";

    QWidget other;
    other.show();
    // Activating a second window makes the first inactive. The picture of the active state must
    // therefore be taken before this.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, TestTime::scaled(5000)));
    const QImage notKey = Shots::grab(*view->viewport(), "table-selection-other-window");
    EXPECT_TRUE(isGrey(notKey.pixelColor(right, row.center().y())));
}

TEST_F(SelectionViewTest, ARightClickSelectsOnlyTheClickedRow) {
    TSGradientSelectionOutlineView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    show(view);
    // Row 3 is selected already when it is clicked, so the click has to drop rows 0 and 1 instead
    // of keeping the group.
    for (int row : {0, 1, 3})
        view.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualRect(model.index(3, 0)).center());
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, view.visualRect(model.index(3, 0)).center());

    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(3, 0)});
}

} // namespace
