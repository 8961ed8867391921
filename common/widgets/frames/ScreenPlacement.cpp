/*
 * Chooses a screen for a window and computes a rectangle that fits on it. place picks the screen,
 * lowers the minimum size, then passes either the remembered frame or a centred one through
 * fitted, which does the shrinking and shifting.
 */
#include "ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The area a window's own rectangle may take on the screen, the manager's frame left around it.
QRect usableArea(const QRect& screenArea) {
    // A screen area of 1920 by 1080 at (0,0) leaves 1904 by 1040 at (8,32).
    return screenArea.adjusted(ScreenPlacement::kBorderAllowance, ScreenPlacement::kTitleBarAllowance,
                               -ScreenPlacement::kBorderAllowance, -ScreenPlacement::kBorderAllowance);
}

// Positions are taken in 64 bits: a remembered frame may be far off any screen.
int bounded(qint64 value, int lowest, int highest) {
    // std::clamp needs its bounds in order; when there is no room, the lowest position wins.
    return int(std::clamp<qint64>(value, lowest, std::max(lowest, highest)));
}

const QScreen* screenFor(const std::optional<QRect>& remembered, const QWidget* owner) {
    // A remembered frame whose centre is on no screen falls through to the visible owner's screen,
    // then to the primary one.
    if (remembered)
        if (const QScreen* screen = QGuiApplication::screenAt(remembered->center()))
            return screen;
    if (owner && owner->isVisible() && owner->screen())
        return owner->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

namespace ScreenPlacement {

QRect fitted(const QRect& frame, const QRect& screenArea) {
    const QRect area = usableArea(screenArea);
    const QSize size = frame.size().boundedTo(area.size()).expandedTo(QSize(1, 1));
    // QRect::right() is one less than left plus width, hence the + 1. In that 1904 by 1040 area,
    // an 800 by 600 frame at (3000,-50) moves to (1112,32).
    const int x = bounded(frame.x(), area.left(), area.right() + 1 - size.width());
    const int y = bounded(frame.y(), area.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QRect centred(const QSize& size, const QRect& over, const QRect& screenArea) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(over.center());
    return fitted(frame, screenArea);
}

void place(QWidget* window, const std::optional<QRect>& remembered, const QWidget* owner) {
    const QScreen* screen = screenFor(remembered, owner);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Done before setGeometry, because Qt would enlarge the rectangle again to a minimum size that
    // is too big.
    window->setMinimumSize(window->minimumSize().boundedTo(usableArea(area).size()));
    if (remembered) {
        window->setGeometry(fitted(*remembered, area));
        return;
    }
    // A window never resized takes the size its layout asks for when it shows.
    const QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    // A hidden owner is ignored, and the window is centred on the available area.
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
    window->setGeometry(centred(size.expandedTo(window->minimumSize()), over, area));
}

QSize room(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen the answer is Qt's largest widget size, so it sets no practical limit.
    return screen ? usableArea(screen->availableGeometry()).size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

} // namespace ScreenPlacement
