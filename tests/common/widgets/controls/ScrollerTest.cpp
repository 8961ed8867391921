/*
 * Checks the kit's scroll bar by drawing it into a picture and reading pixels at the places
 * rectForPart() reports, so that geometry and drawing are tested against each other. The fixture
 * supplies a vertical scroller with a known range, page and size, and tests change its value or
 * range before they grab it. The last test leaves the fixture aside and checks which views receive
 * such scrollers.
 */
#include "iTunesScroller.h"

#include "QtPrinters.h"
#include "Shots.h"
#include "WidgetKitFactory.h"
#include "WidgetTestApp.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class ScrollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scroller.setRange(0, 100);
        scroller.setPageStep(20);
        scroller.resize(scroller.style()->pixelMetric(QStyle::PM_ScrollBarExtent), 200);
    }

    // Must stay above the scroller: members are built in the order declared, and a widget cannot
    // be made before the QApplication.
    QApplication& application = widgetTestApp();
    iTunesScroller scroller{Qt::Vertical};
};

TEST_F(ScrollerTest, DrawsTheKnobInsideTheSlotWhereTheValuePutsIt) {
    for (int value : {0, 50, 100}) {
        scroller.setValue(value);
        const QImage shot = Shots::grab(scroller, QString("scroller-%1").arg(value));
        const QRect slot = scroller.rectForPart(iTunesScroller::KnobSlot);
        const QRect knob = scroller.rectForPart(iTunesScroller::Knob);
        ASSERT_TRUE(scroller.hasAllParts());
        ASSERT_TRUE(slot.contains(knob));
        // The knob is a grey ramp, the slot nearly white.
        EXPECT_LT(shot.pixelColor(knob.center()).lightness(), 180) << value;
        // A point of the slot that the knob leaves free: at 0 the knob is at the top, so look 3
        // pixels above the bottom; at 50 and 100 look 3 pixels below the top.
        const int clear = value < 50 ? slot.bottom() - 3 : slot.top() + 3;
        EXPECT_GT(shot.pixelColor(slot.center().x(), clear).lightness(), 200) << value;
    }
}

TEST_F(ScrollerTest, DrawsNoKnobWhenThereIsNothingToScroll) {
    scroller.setRange(0, 0);
    const QImage shot = Shots::grab(scroller, "scroller-no-knob");
    EXPECT_FALSE(scroller.hasAllParts());
    const QRect slot = scroller.rectForPart(iTunesScroller::KnobSlot);
    EXPECT_GT(shot.pixelColor(slot.center()).lightness(), 200);
}

TEST_F(ScrollerTest, TheIncrementArrowPointsDownAndTheDecrementArrowUp) {
    const QImage shot = Shots::grab(scroller, "scroller-arrows");
    const QRect down = scroller.rectForPart(iTunesScroller::IncrementLine);
    const QRect up = scroller.rectForPart(iTunesScroller::DecrementLine);
    ASSERT_FALSE(down.isEmpty());
    ASSERT_FALSE(up.isEmpty());
    const QPointF downCentre = QRectF(down).center();
    const QPointF upCentre = QRectF(up).center();
    // The samples lie 2.5 pixels left of the centre, inside the triangle's wide end but outside
    // its narrow one, so the darker of the two tells which way it points.
    const auto lightness = [&shot](double x, double y) {
        return shot.pixelColor(int(x), int(y)).lightness();
    };
    // Wide above, narrow below: the increment triangle; the other way round for the decrement.
    EXPECT_LT(lightness(downCentre.x() - 2.5, downCentre.y() - 2),
              lightness(downCentre.x() - 2.5, downCentre.y() + 1.5));
    EXPECT_LT(lightness(upCentre.x() - 2.5, upCentre.y() + 1.5),
              lightness(upCentre.x() - 2.5, upCentre.y() - 2));
}

TEST_F(ScrollerTest, AHorizontalScrollerDrawsAcross) {
    iTunesScroller across(Qt::Horizontal);
    across.setRange(0, 100);
    across.setPageStep(20);
    across.setValue(100);
    across.resize(200, across.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const QImage shot = Shots::grab(across, "scroller-horizontal");
    const QRect knob = across.rectForPart(iTunesScroller::Knob);
    EXPECT_GT(knob.width(), knob.height());
    EXPECT_LT(shot.pixelColor(knob.center()).lightness(), 180);
}

TEST_F(ScrollerTest, ARequestForAnotherPartIsAFault) {
    // The threadsafe style runs the test program afresh for the death check instead of going on in
    // a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QImage image(20, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    // In a build with NDEBUG these macros only run the call and do not expect it to die.
    EXPECT_DEBUG_DEATH(scroller.drawPart(painter, 3, false), "unexpected drawPart");
    EXPECT_DEBUG_DEATH(scroller.drawPart(painter, iTunesScroller::KnobSlot, true), "unexpected drawPart");
}

TEST(WidgetKitFactoryTest, GivesOnlyTheViewsItIsAskedForTheKitsScrollers) {
    widgetTestApp();
    QTableView kit;
    // The untouched view is the counter-check: its scroll bar must stay Qt's own, so the cast
    // gives null.
    QTableView plain;
    WidgetKitFactory::installScrollers(&kit);
    EXPECT_NE(qobject_cast<iTunesScroller*>(kit.verticalScrollBar()), nullptr);
    EXPECT_NE(qobject_cast<iTunesScroller*>(kit.horizontalScrollBar()), nullptr);
    EXPECT_EQ(kit.horizontalScrollBar()->orientation(), Qt::Horizontal);
    EXPECT_EQ(qobject_cast<iTunesScroller*>(plain.verticalScrollBar()), nullptr);
}

} // namespace
