/*
 * Checks window placement as plain rectangle arithmetic on a fixed 1024x768 screen, then once with
 * a real widget on the primary screen. The window manager's frame lies outside the window's own
 * rectangle, so a window that merely touches the screen's edge is not good enough. Results are
 * therefore widened by the allowances before being compared with the screen.
 */
#include "ScreenPlacement.h"

#include "QtPrinters.h"
#include "WidgetTestApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The frame as the failure message shows it.
std::string frameText(const QRect& frame) {
    return QString("%1,%2 %3x%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toStdString();
}

// The window and the window manager's frame around it lie wholly on the screen.
bool whollyOn(const QRect& window, const QRect& screen) {
    // Negative offsets push the left and top edges outwards. The expected frames below fit
    // allowances of 8 at the sides and bottom and 32 at the top: a window at 8,32 has its frame
    // start at 0,0.
    return screen.contains(
        window.adjusted(-ScreenPlacement::kBorderAllowance, -ScreenPlacement::kTitleBarAllowance,
                        ScreenPlacement::kBorderAllowance, ScreenPlacement::kBorderAllowance));
}

TEST(ScreenPlacement, ARememberedFrameIsMovedAndShrunkOntoTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    struct Case {
        const char* name;
        QRect remembered;
        QRect expected;
    };
    // Too far right or down, the frame is pulled back by its size and the border: 1024 - 8 - 600 =
    // 416 and 768 - 8 - 400 = 360. Too large, it shrinks to what is left: 1024 - 16 = 1008 by 768
    // - 40 = 728.
    const Case cases[] = {
        {"on the screen: kept", QRect(100, 100, 600, 400), QRect(100, 100, 600, 400)},
        {"title bar above the screen", QRect(0, 0, 600, 400), QRect(8, 32, 600, 400)},
        {"negative", QRect(-500, -300, 600, 400), QRect(8, 32, 600, 400)},
        {"off to the right and below", QRect(1400, 900, 600, 400), QRect(416, 360, 600, 400)},
        {"of a screen far away", QRect(30000, 30000, 600, 400), QRect(416, 360, 600, 400)},
        {"larger than the screen", QRect(50, 50, 3000, 2000), QRect(8, 32, 1008, 728)},
    };
    for (const Case& c : cases) {
        const QRect placed = ScreenPlacement::fitted(c.remembered, screen);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(whollyOn(placed, screen)) << c.name;
    }
}

TEST(ScreenPlacement, AFirstOpeningIsCentredOverItsOwnerYetStaysOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    // 100 + (800 - 400) / 2 = 300 across and 100 + (600 - 300) / 2 = 250 down.
    EXPECT_EQ(ScreenPlacement::centred(QSize(400, 300), QRect(100, 100, 800, 600), screen),
              QRect(300, 250, 400, 300));
    // Plain centring would give 800,600 and a right edge at 1200, beyond the screen, so the result
    // has to be moved.
    const QRect nearTheEdge = ScreenPlacement::centred(QSize(400, 300), QRect(900, 700, 200, 100), screen);
    EXPECT_TRUE(whollyOn(nearTheEdge, screen)) << frameText(nearTheEdge);
}

// A window never shown, with no frame remembered and no owner, opens in the middle of the screen
// at the size its layout asks for.
TEST(ScreenPlacement, AWindowWithoutAnOwnerOpensInTheMiddleOfTheScreen) {
    widgetTestApp();
    QWidget window;
    window.setMinimumSize(300, 200);
    ScreenPlacement::place(&window, std::nullopt);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(whollyOn(window.geometry(), screen)) << frameText(window.geometry());
    // One pixel of slack, since QRect::center() rounds to whole pixels.
    EXPECT_LE(std::abs(window.geometry().center().x() - screen.center().x()), 1);
    EXPECT_GE(window.width(), 300);
}

} // namespace
