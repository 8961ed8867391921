/*
 * Moves the divider of two-pane split views and checks the limits that hold it. afterMove fills a
 * view, lays it out, moves the divider and returns the pane sizes. Most positions asked for lie
 * outside the limits, so the sizes show where the divider was stopped.
 */
#include "AppTestApp.h"
#include "TSSplitView.h"
#include "TSSplitViewHandle.h"
#include "TSThinSplitView.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Two panes in the view at its size, shown, with the divider moved to the position.
QList<int> afterMove(TSSplitView& view, QSize size, int position) {
    // The panes are added to whatever the view holds, so each case needs a fresh view.
    view.addWidget(new QWidget);
    view.addWidget(new QWidget);
    view.resize(size);
    view.show();
    // Handle 1 is the one between the panes; QSplitter keeps handle 0 hidden. The move comes after
    // resize and show because the limits depend on the laid-out size.
    static_cast<TSSplitViewHandle*>(view.handle(1))->moveDivider(position);
    return view.sizes();
}

TEST(SplitViews, TheThinDividerStaysRightOfTheListAndLeavesSixtyPerCent) {
    appTestApp();
    struct Case {
        const char* name;
        int position;
        int expectedFirst;
    };
    const int width = 1000;
    // The proposed maximum is the width less the divider; 60 % of the width is taken from it.
    const int maximum = (width - 2) - width * 60 / 100;
    // The limits are 218 and 998 - 600 = 398: 300 lies between them and is kept, while 990 is
    // brought back to 398.
    for (const Case& test : QList<Case>{{"dragged to the edge", 0, 218},
                                        {"dragged left of the list", 150, 218},
                                        {"inside the limits", 300, 300},
                                        {"dragged to the far side", 990, maximum}}) {
        TSThinSplitView view;
        EXPECT_EQ(afterMove(view, {width, 300}, test.position).value(0), test.expectedFirst) << test.name;
        EXPECT_EQ(view.handleWidth(), 2) << test.name;
    }
}

TEST(SplitViews, ASideBySideSplitKeepsThirtyPerCentOnEachSide) {
    appTestApp();
    // 30 % of 500 is 150. At 0 and 100 the first pane would be too small, at 480 the second.
    for (const int position : {0, 100, 480}) {
        TSSplitView view(Qt::Horizontal);
        const QList<int> sizes = afterMove(view, {500, 300}, position);
        EXPECT_GE(sizes.value(0), 150) << position;
        EXPECT_GE(sizes.value(1), 150) << position;
        EXPECT_EQ(view.handleWidth(), 10);
    }
}

TEST(SplitViews, AStackedSplitKeepsHalfAboveAndAFifthBelow) {
    appTestApp();
    TSSplitView top(Qt::Vertical);
    // Half of 500 is 250 for the upper pane; a fifth, 100, is the least the lower one keeps.
    EXPECT_EQ(afterMove(top, {300, 500}, 0).value(0), 250);
    TSSplitView bottom(Qt::Vertical);
    EXPECT_EQ(afterMove(bottom, {300, 500}, 500).value(1), 100);
}

} // namespace
