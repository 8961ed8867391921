#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// Where a window opens: wholly on a screen, whatever frame an earlier run remembered for it (a
// frame of another screen, a negative or a huge one), and centred over the window it belongs to,
// or over the screen, when none was remembered. The windows call it before they first show.
namespace ScreenPlacement {

// Room kept for the window manager's title bar and borders, which a window not yet shown does not
// know: the window's own rectangle must leave them on the screen too.
constexpr int kTitleBarAllowance = 32;
constexpr int kBorderAllowance = 8;

// The window's rectangle moved, and made smaller if need be, so that it and the manager's frame
// around it lie wholly inside the screen's area.
QRect fitted(const QRect& frame, const QRect& screenArea);
// A rectangle of the size centred over the other one, fitted into the screen's area.
QRect centred(const QSize& size, const QRect& over, const QRect& screenArea);
// Gives a window not yet shown its rectangle: the remembered one moved onto a screen, else centred
// over the owner when there is one, else over the screen. A least size larger than the screen is
// lowered to what the screen holds, so that the window's content scrolls instead.
void place(QWidget* window, const std::optional<QRect>& remembered, const QWidget* owner = nullptr);
// The largest the window's own rectangle may be on its screen, the manager's frame left around it.
QSize room(const QWidget* window);

} // namespace ScreenPlacement
