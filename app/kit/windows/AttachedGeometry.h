#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a balloon window that carries a view beside a point goes, and how big it is: the best side
// for a point on a screen, the window's frame on each of the twelve sides, the room kept for the
// pointer on the side facing the point, and the outline of the rounded background. Everything is in
// Qt's screen coordinates (origin at the top left, "below" is a greater y). Lengths are in points;
// the scale multiplies them where they meet the screen.
//
// The setters keep the corner radius, the pointer's base and the border consistent with the view's
// size, each clamping the value it is given.
class AttachedGeometry {
public:
    enum Side {
        Left = 0,
        Below = 1,
        Right = 2,
        Above = 3,
        LeftExtendingUp = 4,
        LeftExtendingDown = 5,
        RightExtendingUp = 6,
        RightExtendingDown = 7,
        AboveExtendingLeft = 8,
        AboveExtendingRight = 9,
        BelowExtendingLeft = 10,
        BelowExtendingRight = 11,
        Automatic = 12
    };

    // The window's frame on the screen and the view's frame inside the window.
    struct Frames {
        QRectF window;
        QRectF view;
    };

    explicit AttachedGeometry(const QSizeF& viewSize, qreal scale = 1.0);

    qreal borderWidth() const { return mBorderWidth; }
    qreal viewMargin() const { return mViewMargin; }
    qreal arrowBaseWidth() const { return mArrowBaseWidth; }
    qreal arrowHeight() const { return mArrowHeight; }
    bool hasArrow() const { return mHasArrow; }
    qreal cornerRadius() const { return mCornerRadius; }
    bool drawsRoundCornerBesideArrow() const { return mDrawsRoundCornerBesideArrow; }

    // Never below 0; the corner radius is clamped again against the new margin.
    void setViewMargin(qreal margin);
    // At most half of what the view's smaller side, both margins and the pointer's base leave, never
    // below 0; the pointer's base is clamped again against the new radius.
    void setCornerRadius(qreal radius);
    // At most what the view's smaller side and both margins leave beside the corner radius (twice
    // the radius when a round corner is drawn beside the pointer).
    void setArrowBaseWidth(qreal width);
    void setArrowHeight(qreal height) { mArrowHeight = height; }
    void setDrawsRoundCornerBesideArrow(bool draws) { mDrawsRoundCornerBesideArrow = draws; }
    // At most the view margin: the border is drawn inside the margin.
    void setBorderWidth(qreal width);
    // The pointer is not drawn either way; the room for it is always kept, so the frame stays.
    void setHasArrow(bool has) { mHasArrow = has; }

    // From a corner of the window to the point, on the sides that extend from a corner.
    qreal arrowInset() const;
    // The side on which the window fits on the screen's visible frame, refined against the
    // reference frame (the attached-to window's frame, or the screen's when there is none).
    Side bestSide(const QPointF& point, qreal distance, const QRectF& screen, const QRectF& reference) const;
    // The window's and the view's frames on a side (not Automatic) of the point.
    Frames frames(Side side, const QPointF& point, qreal distance) const;
    // The outline of the background around the view's frame inside the window: grown by the
    // margin, on whole points.
    QRectF backgroundRect(const QRectF& viewFrame) const;

    // The background's corners are this round, whatever the corner radius says.
    static constexpr qreal kBackgroundRadius = 15.0;

private:
    void applyCornerRadius(qreal radius);
    void applyArrowBaseWidth(qreal width);
    qreal smallerViewSide() const;
    QSizeF grownViewSize() const;

    QSizeF mViewSize;
    qreal mScale;
    qreal mBorderWidth = 2.0;
    qreal mViewMargin = 2.0;
    qreal mArrowBaseWidth = 20.0;
    qreal mArrowHeight = 16.0;
    bool mHasArrow = true;
    qreal mCornerRadius = 8.0;
    bool mDrawsRoundCornerBesideArrow = true;
};
