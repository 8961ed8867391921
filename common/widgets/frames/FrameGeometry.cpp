/*
 * Calculates the rectangles and lines of both window frames from sizes alone, with no state. For
 * each kind of window, the step from content to frame and the step back undo each other, so their
 * margins must change together. As y grows downwards, a title bar is added by moving the top edge
 * to a smaller y.
 */
#include "FrameGeometry.h"

namespace {

// The heads-up close button: 13 points square, 3 points in from the top-left corner.
constexpr qreal closeButtonSide = 13;
constexpr qreal closeButtonInset = 3;

} // namespace

QRectF FrameGeometry::hudFrameRectForContentRect(const QRectF& content) {
    // Content of 200 by 100 at (10, 50) gives a frame of 202 by 119 at (9, 31).
    return content.adjusted(-1, -hudTitleBarHeight, 1, 0);
}

QRectF FrameGeometry::hudContentRectForFrameRect(const QRectF& frame) {
    return frame.adjusted(1, hudTitleBarHeight, -1, 0);
}

QRectF FrameGeometry::hudContentRectInFrame(const QSizeF& frame) {
    return hudContentRectForFrameRect(QRectF(QPointF(0, 0), frame));
}

QRectF FrameGeometry::hudTitleBarRect(const QSizeF& frame) {
    return QRectF(0, 0, frame.width(), hudTitleBarHeight);
}

QRectF FrameGeometry::hudTitleRect(const QSizeF& frame) {
    // The 20 points are taken off both sides, not just the button's, so the title stays centred in
    // the window.
    const qreal side = closeButtonInset + closeButtonSide + 4;
    return QRectF(side, -1, frame.width() - 2 * side, hudTitleBarHeight);
}

QRectF FrameGeometry::hudCloseButtonRect(const QSizeF&) {
    return QRectF(closeButtonInset, closeButtonInset, closeButtonSide, closeButtonSide);
}

QList<QLineF> FrameGeometry::hudResizeIndicatorLines(const QSizeF& frame) {
    // Each line starts on the same right-hand x and ends 3 points above the bottom, the longer
    // ones starting higher up.
    const qreal r = frame.width() - 3;
    const qreal b = frame.height();
    return {QLineF(r, b - 5, r - 3, b - 3), QLineF(r, b - 9, r - 7, b - 3), QLineF(r, b - 13, r - 11, b - 3)};
}

QRectF FrameGeometry::barFrameRectForContentRect(const QRectF& content) {
    return content.adjusted(0, -barTitleBarHeight, 0, 0);
}

QRectF FrameGeometry::barContentRectForFrameRect(const QRectF& frame) {
    return frame.adjusted(0, barTitleBarHeight, 0, 0);
}

QRectF FrameGeometry::barContentRectInFrame(const QSizeF& frame) {
    return barContentRectForFrameRect(QRectF(QPointF(0, 0), frame));
}

QRectF FrameGeometry::barTitleBarRect(const QSizeF& frame, qreal titleBarHeight) {
    return QRectF(0, 0, frame.width(), titleBarHeight);
}

QRectF FrameGeometry::barBottomBarRect(const QSizeF& frame, qreal bottomBarHeight) {
    return QRectF(0, frame.height() - bottomBarHeight, frame.width(), bottomBarHeight);
}

QRectF FrameGeometry::barMidBarRect(const QSizeF& frame, qreal bottomBarHeight, qreal midBarHeight,
                                    qreal midBarOriginY) {
    // In a frame 325 high with a bottom bar of 30, an origin of 50 and a middle bar of 20, the top
    // is at 225.
    return QRectF(0, frame.height() - bottomBarHeight - midBarOriginY - midBarHeight, frame.width(),
                  midBarHeight);
}
