#pragma once

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>

// The frames the kit paints round its windows' contents, in Qt's coordinates (y down): the
// heads-up window's (a 19-point title bar over the content, one point either side of it) and
// the flat window's (title bar 25 points over the content, with bars of any height drawn
// over its bottom). Rectangles "in the frame" are relative to the frame's top-left corner.
class FrameGeometry {
public:
    static constexpr qreal hudTitleBarHeight = 19;
    static constexpr qreal hudCornerRadius = 6.5;
    static constexpr qreal barTitleBarHeight = 25;
    static constexpr qreal barCornerRadius = 5;

    // Heads-up window: frame and content in screen coordinates, and its parts in the frame.
    static QRectF hudFrameRectForContentRect(const QRectF& content);
    static QRectF hudContentRectForFrameRect(const QRectF& frame);
    static QRectF hudContentRectInFrame(const QSizeF& frame);
    static QRectF hudTitleBarRect(const QSizeF& frame);
    // Where the title is centred: the title bar less the close button's side, one point up.
    static QRectF hudTitleRect(const QSizeF& frame);
    static QRectF hudCloseButtonRect(const QSizeF& frame);
    // The three lines of the resize indicator in the bottom-right corner.
    static QList<QLineF> hudResizeIndicatorLines(const QSizeF& frame);

    // Flat window: the frame is the content plus the standard title bar's height, whatever the
    // heights its bars are drawn with.
    static QRectF barFrameRectForContentRect(const QRectF& content);
    static QRectF barContentRectForFrameRect(const QRectF& frame);
    static QRectF barContentRectInFrame(const QSizeF& frame);
    static QRectF barTitleBarRect(const QSizeF& frame, qreal titleBarHeight);
    static QRectF barBottomBarRect(const QSizeF& frame, qreal bottomBarHeight);
    // The middle bar lies its origin above the bottom bar.
    static QRectF barMidBarRect(const QSizeF& frame, qreal bottomBarHeight, qreal midBarHeight,
                                qreal midBarOriginY);
};
