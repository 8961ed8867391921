#pragma once

#include <QLabel>
#include <QRect>

// The moving picture of a window zoomed on from a rectangle or off to one: a frameless label
// showing the window's grab(), its geometry animated between the two rectangles. Shift makes the
// animation slow for a closer look.
class ZoomWindow : public QLabel {
    Q_OBJECT
public:
    static constexpr int kBaseMs = 200;

    // The animation's length for the base time and the keys held.
    static int animationResizeTime(int baseMs, Qt::KeyboardModifiers modifiers);

    // Nothing when the window shows already; else the picture grows from the rectangle to the
    // window's frame, and the window shows in front.
    static void zoomOnFromRect(QWidget* window, const QRect& from);
    // Nothing when the window is hidden; else it hides and its picture shrinks to the rectangle.
    static void zoomOffToRect(QWidget* window, const QRect& to);

private:
    explicit ZoomWindow(QWidget* window, const QRect& start);
    void animateTo(const QRect& end);
};
