#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

// Where a RoundedBox draws, in Qt's coordinates: the box's rounded outline inside its bounds,
// the title's rectangle at the top left, and the title's background, a tab as wide as the title
// or, for a title that leaves too little room beside it (or when asked), a bar across the whole
// top. The corners are arcs of the box's radius and every corner point is cut to whole points,
// so a border of whole width lands on whole pixels.
class RoundedBoxGeometry {
public:
    static constexpr qreal cornerRadius = 4;

    // bounds: the box's own rectangle; titleSize: the measured title.
    RoundedBoxGeometry(const QRectF& bounds, qreal borderWidth, const QSizeF& titleSize,
                       bool drawsFullTitleBar);

    QRectF boxRect() const { return mBoxRect; }
    QPainterPath boxPath() const { return mBoxPath; }
    QRectF titleRect() const { return mTitleRect; }
    QPainterPath titlePath() const { return mTitlePath; }
    bool isTab() const { return mTab; }

    // The title's background inside the box rectangle R for the title rectangle T.
    static QPainterPath titlePathWithinRect(const QRectF& box, qreal radius, const QRectF& title,
                                            bool drawsFullTitleBar, bool* tab = nullptr);

private:
    QRectF mBoxRect;
    QPainterPath mBoxPath;
    QRectF mTitleRect;
    QPainterPath mTitlePath;
    bool mTab = false;
};
