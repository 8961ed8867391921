/*
 * Shows framed windows, compares their sizes and captured pixels with the design, and sends mouse
 * events to see how the frames respond. Heads-up and flat windows are given a content rectangle
 * and grow around it, while the polished window holds itself to a smallest size. Expected colours
 * are computed greys, the colours BarFrame draws with, or pixels read from the images themselves.
 * Captures are taken after the state under test is set, and again after it changes.
 */
#include "BarFrame.h"
#include "BarWindow.h"
#include "HUDFrame.h"
#include "HUDWindow.h"
#include "ImageButton.h"
#include "KitImages.h"
#include "QtPrinters.h"
#include "Shots.h"
#include "TSPolishedWindow.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WindowFramesTest : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }
};

// Lightness runs from 0 to 255 and must exceed the limit. The default picks out bright text; faint
// lines over a dark backdrop need a lower one.
int lightPixels(const QImage& image, const QRect& area, int above = 200) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() > above)
                ++count;
    return count;
}

TEST_F(WindowFramesTest, AHeadsUpWindowFramesItsContentWithAThinGreyTitleBar) {
    HUDWindow window(QRect(100, 200, 200, 100));
    window.setWindowTitle("Heads-up");
    auto* content = new QWidget;
    window.setContentView(content);
    window.show();
    // One point at each side and 19 on top: 200 + 2 by 100 + 19. Nothing is added below the
    // content.
    EXPECT_EQ(window.size(), QSize(202, 119));
    EXPECT_EQ(content->geometry(), QRect(1, 19, 200, 100));
    // No compositor on this platform: the window is opaque, in the design's greys.
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));

    const QImage shot = Shots::grab(window, "hud-window");
    EXPECT_TRUE(Shots::near(shot.pixelColor(190, 10), Shots::grey(0.251)));
    EXPECT_TRUE(Shots::near(shot.pixelColor(100, 70), Shots::grey(0.1255)));
    // Rows 18 and 19 are the last of the title bar and the first of the body, so an error of one
    // row shows here.
    EXPECT_TRUE(Shots::near(shot.pixelColor(190, 18), Shots::grey(0.251)));
    EXPECT_TRUE(Shots::near(shot.pixelColor(190, 19), Shots::grey(0.1255)));
    // The area starts at 60, well clear of the close button in columns 3 to 15, so only the title
    // can supply light pixels.
    EXPECT_GT(lightPixels(shot, QRect(60, 2, 82, 15)), 10);

    ImageButton* close = window.frameView()->closeButton();
    EXPECT_EQ(close->geometry(), QRect(3, 3, 13, 13));
    const QImage closeImage = KitImages::imageNamed("HUDCloseButton");
    // The button's offset plus the middle pixel of its 13-point image.
    EXPECT_TRUE(Shots::near(shot.pixelColor(3 + 6, 3 + 6), closeImage.pixelColor(6, 6)));
    close->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowFramesTest, ATranslucentHeadsUpWindowLetsTheBackdropThrough) {
    HUDWindow window(QRect(0, 0, 200, 100));
    // Set by hand because the window doesn't turn it on without a compositor.
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setResizable(true);
    const QImage shot = Shots::grabOver(window, Qt::black, "hud-window-translucent");
    // 0.1255 at 0.8353 over black; the title bar 0.251 at 0.85 over that.
    EXPECT_TRUE(Shots::near(shot.pixelColor(100, 60), Shots::grey(0.1255 * 0.8353)));
    // The bar is painted over the body, so 15 percent of the body still shows: 0.213 + 0.016 =
    // 0.229, about 58 of 255.
    EXPECT_TRUE(Shots::near(shot.pixelColor(190, 10), Shots::grey(0.251 * 0.85 + 0.1255 * 0.8353 * 0.15)));
    // The resize indicator's light lines cross the bottom-right corner.
    EXPECT_GT(lightPixels(shot, QRect(186, 104, 15, 14), 80), 8);
    // The body is about 27 of 255 and the bar about 58, both under the limit of 80, so only the
    // indicator's lines can be counted.
    EXPECT_EQ(lightPixels(shot, QRect(100, 60, 40, 40), 80), 0);
    EXPECT_TRUE(Shots::near(shot.pixelColor(0, 0), Qt::black));
}

TEST_F(WindowFramesTest, TheTitleBarMovesTheWindowWhereTheWindowSystemCannot) {
    HUDWindow window(QRect(100, 200, 200, 100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    // Read only once the window is exposed, as its position may still change while it is being
    // shown.
    const QPoint start = window.pos();
    QWidget* frame = window.frameView();
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mouseMove(frame, QPoint(130, 28));
    // The point is relative to the frame, which has moved by now, so on the screen the release is
    // another 30,20 further on. It must not move the window again.
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(130, 28));
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));

    // A press on the body moves nothing.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(frame, QPoint(140, 90));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(140, 90));
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
}

TEST_F(WindowFramesTest, AFlatWindowShowsItsMiddleBarOnlyWithAHeight) {
    BarWindow window(QRect(0, 25, 300, 175));
    window.setWindowTitle("Flat");
    window.setContentView(new QWidget);
    window.show();
    // The frame adds 25 to the height alone: 175 + 25 = 200.
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 25, 300, 175));

    const QImage plain = Shots::grab(window, "flat-window");
    // Row 131 is plain background here and becomes the middle bar's edge once the bar has a
    // height.
    EXPECT_TRUE(Shots::near(plain.pixelColor(150, 131), BarFrame::backgroundColor()));
    EXPECT_TRUE(Shots::near(plain.pixelColor(150, 0), BarFrame::topWindowEdgeColor()));
    EXPECT_TRUE(Shots::near(plain.pixelColor(150, 1), BarFrame::bottomEdgeColor()));
    // The last row of the 25-point title bar.
    EXPECT_TRUE(Shots::near(plain.pixelColor(250, 24), BarFrame::bottomEdgeColor()));
    // The bar's gradients: lighter at the top.
    EXPECT_GT(plain.pixelColor(250, 4).lightness(), plain.pixelColor(250, 21).lightness());

    // 30 high and 40 above the bottom: 200 - 40 - 30 = 130, so the bar fills rows 130 to 159.
    window.setMidBarHeight(30, 40);
    const QImage barred = Shots::grab(window, "flat-window-middle-bar");
    EXPECT_TRUE(Shots::near(barred.pixelColor(150, 130), BarFrame::bottomEdgeColor()));
    EXPECT_TRUE(Shots::near(barred.pixelColor(150, 131), BarFrame::edgeColor()));
    EXPECT_TRUE(Shots::near(barred.pixelColor(150, 159), BarFrame::bottomWindowEdgeColor()));
    // Below the bar the background resumes.
    EXPECT_TRUE(Shots::near(barred.pixelColor(150, 170), BarFrame::backgroundColor()));
    EXPECT_GT(barred.pixelColor(150, 134).lightness(), barred.pixelColor(150, 156).lightness());
}

TEST_F(WindowFramesTest, APolishedWindowStopsAtOneHundredAndFiftyPoints) {
    TSPolishedWindow window;
    window.resize(100, 120);
    // Each dimension is raised on its own, even before the window is shown.
    EXPECT_EQ(window.size(), QSize(150, 150));
    window.setMinSize(QSize(120, 300));
    // The width asked for is under the floor and becomes 150; the height is above it and stays.
    EXPECT_EQ(window.minimumSize(), QSize(150, 300));
    // Drops the 300-point height again. Without this the window would stay taller than 150, and
    // 149,149 below would not be its corner.
    window.setMinSize(QSize(0, 0));
    window.resize(100, 100);
    window.show();

    const QImage shot = Shots::grab(window, "polished-window");
    const QImage topMiddle = KitImages::imageNamed("top_middle");
    const QImage topLeft = KitImages::imageNamed("top_left");
    const QImage bottomRight = KitImages::imageNamed("bottom_right");
    EXPECT_TRUE(Shots::near(shot.pixelColor(75, 75), topMiddle.pixelColor(0, 0)));
    EXPECT_TRUE(Shots::near(shot.pixelColor(75, 5), topMiddle.pixelColor(0, 5)));
    EXPECT_TRUE(Shots::near(shot.pixelColor(0, 5), topLeft.pixelColor(0, 5)));
    // The image's last pixel lands on the window's last pixel, whatever the image's size.
    EXPECT_TRUE(Shots::near(shot.pixelColor(149, 149),
                            bottomRight.pixelColor(bottomRight.width() - 1, bottomRight.height() - 1)));

    window.setFlat(true);
    const QImage flat = Shots::grab(window, "polished-window-flat");
    // The flat look changes the middle, while the left edge still comes from the ordinary image.
    EXPECT_TRUE(Shots::near(flat.pixelColor(0, 75), KitImages::imageNamed("middle_left").pixelColor(0, 0)));
    EXPECT_TRUE(
        Shots::near(flat.pixelColor(75, 75), KitImages::imageNamed("flat_top_middle").pixelColor(0, 0)));
}

TEST_F(WindowFramesTest, APolishedWindowAsksToCloseTheInfoWindowOnEveryLeftClick) {
    TSPolishedWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    QSignalSpy close(&window, &TSPolishedWindow::closeInfoWindow);
    // Sent to the native window, not the widget, so the events take Qt's normal route from window
    // to widget.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, QPoint(40, 40));
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, QPoint(40, 40));
    // The total covers all four events, left and right together.
    EXPECT_EQ(close.size(), 2);
}

TEST(PolishedBackgroundTest, TheOriginalSystemsVersionRuleStaysAndLinuxGetsTheImage) {
    EXPECT_EQ(TSPolishedWindow::backgroundForVersion("12.0.0"), TSPolishedWindow::Background::Sized);
    EXPECT_EQ(TSPolishedWindow::backgroundForVersion("10.7.5"), TSPolishedWindow::Background::Sized);
    EXPECT_EQ(TSPolishedWindow::backgroundForVersion("10.7.4"),
              TSPolishedWindow::Background::TopMiddlePattern);
    // The result doesn't follow the version's order: 10.8.2 lies between 10.7.5 and 12.0.0, which
    // both give Sized, yet gives System. One "at least" comparison can't express the rule.
    EXPECT_EQ(TSPolishedWindow::backgroundForVersion("10.8.2"), TSPolishedWindow::Background::System);
}

} // namespace
