/*
 * Computes where a window attached to a point goes and how its view and background lie within it.
 * The setters limit the margin, corner radius, arrow width and border against each other and the
 * view's size. bestSide() picks a side from the room on the screen, frames() turns a side into the
 * window's frame and the view's place inside it, and backgroundRect() grows such a view frame by
 * the margin. The placement multiplies margin, radius and arrow by the scale, but uses the view
 * size as given.
 */
#include "AttachedGeometry.h"

#include <QtMath>

#include <algorithm>

AttachedGeometry::AttachedGeometry(const QSizeF& viewSize, qreal scale)
    : mViewSize(viewSize), mScale(scale) {}

qreal AttachedGeometry::smallerViewSide() const {
    return std::min(mViewSize.width(), mViewSize.height());
}

// A view of 100 by 60 with a margin of 10 at scale 2 grows to 140 by 100.
QSizeF AttachedGeometry::grownViewSize() const {
    const qreal margins = 2 * mViewMargin * mScale;
    return mViewSize + QSizeF(margins, margins);
}

void AttachedGeometry::setViewMargin(qreal margin) {
    if (margin == mViewMargin)
        return;
    mViewMargin = std::max(margin, 0.0);
    // The margin is part of the room both clamps measure, so the radius is applied again, and the
    // arrow width through it.
    applyCornerRadius(mCornerRadius);
}

void AttachedGeometry::setCornerRadius(qreal radius) {
    if (radius != mCornerRadius)
        applyCornerRadius(radius);
}

void AttachedGeometry::setArrowBaseWidth(qreal width) {
    if (width != mArrowBaseWidth)
        applyArrowBaseWidth(width);
}

// Each clamp depends on the value the other one left, so a change of one re-applies the next.
void AttachedGeometry::applyCornerRadius(qreal radius) {
    // Two corners and the arrow's base must fit along the smaller side. For a view of 100 by 60,
    // margin 10 and base 20, the limit is (60 + 20 - 20) / 2 = 30, so a radius of 40 becomes 30.
    const qreal most = (smallerViewSide() + 2 * mViewMargin - mArrowBaseWidth) * 0.5;
    mCornerRadius = std::max(std::min(radius, most), 0.0);
    applyArrowBaseWidth(mArrowBaseWidth);
}

void AttachedGeometry::applyArrowBaseWidth(qreal width) {
    // With 80 of room and a radius of 10, the base may take 70, or 60 when the corner beside the
    // arrow is round too.
    qreal most = smallerViewSide() + 2 * mViewMargin - mCornerRadius;
    if (mDrawsRoundCornerBesideArrow)
        most -= mCornerRadius;
    mArrowBaseWidth = std::min(width, most);
}

void AttachedGeometry::setBorderWidth(qreal width) {
    // The limit is the margin held at this call, so set the margin first.
    mBorderWidth = std::min(width, mViewMargin);
}

// The distance from the window's corner to the point on a side that extends from that corner: a
// base of 20 and a round corner of 8 give 18 at scale 1. The refinement tests and windowOrigin()
// must use the same value, or a side would be chosen for a place the window does not take.
qreal AttachedGeometry::arrowInset() const {
    return (mArrowBaseWidth * 0.5 + (mDrawsRoundCornerBesideArrow ? mCornerRadius : 0)) * mScale;
}

namespace {

using Side = AttachedGeometry::Side;

// The first side with room for the window, tried below, right, left and above.
Side primarySide(const QPointF& p, const QSizeF& size, qreal offset, const QRectF& screen) {
    // Touching the screen's edge counts as room below and left, but not right or above.
    if (p.y() + size.height() + offset <= screen.bottom())
        return Side::Below;
    if (p.x() + size.width() + offset < screen.right())
        return Side::Right;
    if (p.x() - size.width() - offset >= screen.left())
        return Side::Left;
    if (p.y() - size.height() - offset > screen.top())
        return Side::Above;
    // With no room on any side the window still gets one, and may then reach past the screen.
    return Side::Below;
}

// A window above or below that the reference frame would cut is moved to extend from a corner.
Side refinedVertically(Side side, const QPointF& p, const QSizeF& size, qreal inset, const QRectF& screen,
                       const QRectF& reference) {
    const bool below = side == Side::Below;
    // The first test asks whether a centred window would pass the reference's left edge, the
    // second whether the shifted one ends before the screen's right edge. With the point at x 50,
    // width 200, inset 20 and a reference starting at 0, centring would begin at -50, while
    // extending right ends at 50 + 200 - 20 = 230.
    if (reference.left() > p.x() - size.width() / 2 && p.x() + size.width() - inset < screen.right())
        return below ? Side::BelowExtendingRight : Side::AboveExtendingRight;
    if (p.x() + size.width() / 2 >= reference.right() && screen.left() <= p.x() - size.width() + inset)
        return below ? Side::BelowExtendingLeft : Side::AboveExtendingLeft;
    return side;
}

// The same choice along y for a window left or right of the point: one cut at the bottom extends
// up, one cut at the top extends down, if the screen has room; otherwise the side stays.
Side refinedHorizontally(Side side, const QPointF& p, const QSizeF& size, qreal inset, const QRectF& screen,
                         const QRectF& reference) {
    const bool left = side == Side::Left;
    if (reference.bottom() < p.y() + size.height() / 2 && p.y() - size.height() + inset > screen.top())
        return left ? Side::LeftExtendingUp : Side::RightExtendingUp;
    if (p.y() - size.height() / 2 <= reference.top() && p.y() + size.height() - inset <= screen.bottom())
        return left ? Side::LeftExtendingDown : Side::RightExtendingDown;
    return side;
}

} // namespace

AttachedGeometry::Side AttachedGeometry::bestSide(const QPointF& point, qreal distance, const QRectF& screen,
                                                  const QRectF& reference) const {
    const QSizeF size = grownViewSize();
    // The grown size leaves out the arrow, so its height is added to the gap here; frames() adds
    // it to the window's size instead.
    const Side side = primarySide(point, size, mArrowHeight * mScale + distance, screen);
    if (side == Side::Below || side == Side::Above)
        return refinedVertically(side, point, size, arrowInset(), screen, reference);
    return refinedHorizontally(side, point, size, arrowInset(), screen, reference);
}

namespace {

// The window's top left corner for its size on a side of the point; the Part's table turned to a
// y that grows downwards.
QPointF windowOrigin(Side side, const QPointF& p, const QSizeF& size, qreal d, qreal i) {
    const qreal w = size.width();
    const qreal h = size.height();
    switch (side) {
    case Side::Left:
        return {p.x() - w * 0.5 - d, p.y() - h * 0.75};
    case Side::Below:
        return {p.x() - w * 0.5, p.y() + d};
    case Side::Right:
        return {p.x() + d, p.y() - h * 0.5};
    case Side::Above:
        return {p.x() - w / 1.7, p.y() - h * 1.5 - d};
    case Side::LeftExtendingUp:
        return {p.x() - w * 0.5 - d, p.y() - (h - i)};
    case Side::LeftExtendingDown:
        return {p.x() - w - d, p.y() - i};
    case Side::RightExtendingUp:
        return {p.x() + d, p.y() - (h - i)};
    case Side::RightExtendingDown:
        return {p.x() + d, p.y() - i};
    case Side::AboveExtendingLeft:
        return {p.x() - w / 1.5, p.y() - h * 1.5 - d};
    case Side::AboveExtendingRight:
        return {p.x() - i, p.y() - h - d};
    case Side::BelowExtendingLeft:
        return {p.x() - (w - i), p.y() + d};
    case Side::BelowExtendingRight:
    case Side::Automatic:
        break;
    }
    // Automatic shares this place with BelowExtendingRight: the left edge lies one inset before
    // the point and the top edge the distance below it.
    return {p.x() - i, p.y() + d};
}

} // namespace

// The pointer's room is kept on the edge facing the point, whether or not a pointer is drawn.
AttachedGeometry::Frames AttachedGeometry::frames(Side side, const QPointF& point, qreal distance) const {
    const qreal m = mViewMargin * mScale;
    const qreal a = mArrowHeight * mScale;
    // Relative to the window's own corner, unlike the window's frame, which uses the point's
    // coordinates.
    QRectF view(m, m, mViewSize.width(), mViewSize.height());
    QSizeF size = grownViewSize();
    switch (side) {
    case Side::Left:
    case Side::LeftExtendingUp:
    case Side::LeftExtendingDown:
        // The arrow's room is on the right edge here, so the window widens and the view keeps its
        // place.
        size.rwidth() += a;
        break;
    case Side::Right:
    case Side::RightExtendingUp:
    case Side::RightExtendingDown:
        size.rwidth() += a;
        view.translate(a, 0);
        break;
    case Side::Above:
    case Side::AboveExtendingLeft:
    case Side::AboveExtendingRight:
        size.rheight() += a;
        break;
    case Side::Below:
    case Side::BelowExtendingLeft:
    case Side::BelowExtendingRight:
    case Side::Automatic:
        size.rheight() += a;
        // The room is at the top, so the view moves down by it. With a 100 by 60 view, margin 10
        // and arrow 15 at scale 1, the window is 120 by 95 and the view starts at (10, 25).
        view.translate(0, a);
        break;
    }
    return {QRectF(windowOrigin(side, point, size, distance, arrowInset()), size), view};
}

QRectF AttachedGeometry::backgroundRect(const QRectF& viewFrame) const {
    const qreal m = mViewMargin * mScale;
    const QRectF grown = viewFrame.adjusted(-m, -m, m, m);
    // The edges are rounded, not the size, so each lands on a whole coordinate: edges at 0.4 and
    // 120.6 become 0 and 121, a width of 121.
    return QRectF(QPointF(qRound(grown.left()), qRound(grown.top())),
                  QPointF(qRound(grown.right()), qRound(grown.bottom())));
}
