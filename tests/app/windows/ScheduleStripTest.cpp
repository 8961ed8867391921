// The main window's schedule strip, drawn on the offscreen platform.
#include "AppTestApp.h"
#include "MainWindow.h"
#include "MainWindowState.h"
#include "Shots.h"
#include "TSScrollingMessageView.h"
#include "TestTime.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kLine = " Next scheduled transfer time : Thu Mar 04 2027 09:00:00 AM";

// The columns and rows holding pixels no lighter than the strip's dark grey text can be.
QRect darkPixels(const QImage& image) {
    QRect dark;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 140)
                dark |= QRect(x, y, 1, 1);
    return dark;
}

int darkest(const QImage& image) {
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, qGray(image.pixel(x, y)));
    return least;
}

} // namespace

TEST(ScheduleStrip, TheLineIsCentredBoldElevenPointDarkGreyOnTheStripsImage) {
    appTestApp();
    TSScrollingMessageView strip;
    strip.resize(560, 34);
    strip.setMessage(kLine);
    strip.show();
    const QImage image = Shots::grab(strip, "schedule-strip");

    const QLabel* text = strip.scrollingTextview();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->font().bold());
    EXPECT_EQ(text->font().pointSize(), 11);
    EXPECT_EQ(text->alignment(), Qt::AlignCenter);
    // The strip's image lies under the text: light at its middle's edges, where no text reaches.
    EXPECT_GT(qGray(image.pixel(8, 17)), 200);
    EXPECT_GT(qGray(image.pixel(551, 17)), 200);
    const QRect dark = darkPixels(image);
    ASSERT_FALSE(dark.isEmpty());
    EXPECT_NEAR(dark.center().x(), image.width() / 2, 3) << "the text is centred";
    EXPECT_NEAR(dark.center().y(), image.height() / 2, 3);
    // Anti-aliased edges are lighter; the strokes' core is the dark grey itself.
    EXPECT_NEAR(darkest(image), 85, 12);
}

// The strip is told the same line every few seconds: the view stays until the line changes.
TEST(ScheduleStrip, TheSameMessageTwiceKeepsTheTextViewAndANewOneReplacesIt) {
    appTestApp();
    TSScrollingMessageView strip;
    strip.resize(400, 34);
    strip.setMessage(kLine);
    QPointer<QLabel> first = strip.scrollingTextview();
    strip.setMessage(kLine);
    EXPECT_EQ(strip.scrollingTextview(), first.data());
    strip.setMessage("No scheduled jobs");
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(strip.scrollingTextview()->text(), "No scheduled jobs");
    EXPECT_EQ(strip.findChildren<QLabel*>().size(), 1);
}

TEST(ScheduleStrip, AClickOnTheTextAsksTheMainWindowToScheduleABackup) {
    appTestApp();
    MainWindow window;
    MainWindowState state;
    state.nextScheduleMessage = kLine;
    window.render(state);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    TSScrollingMessageView* strip = window.scheduleMessageView();
    EXPECT_EQ(strip->scrollingTextview()->text(), kLine);

    QSignalSpy actions(&window, &MainWindow::actionTriggered);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->scrollingTextview()->geometry().center());
    ASSERT_EQ(actions.count(), 2);
    EXPECT_EQ(actions.at(0).at(0).toString(), "closeInfoWindow:")
        << "any click in the window closes it first";
    EXPECT_EQ(actions.at(1).at(0).toString(), "scheduleBackup:");

    window.renderNextSchedule("No scheduled jobs");
    EXPECT_EQ(strip->scrollingTextview()->text(), "No scheduled jobs");
}
