#include "Additons.h"

#include <array>

namespace Additons {

namespace {

// The square around a circle of the radius about the centre, as arcTo() takes it.
QRectF circleAround(const QPointF& centre, qreal radius) {
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

// arcTo() draws a line from the current point to the arc's start, as the design's arcs do.
void appendArc(QPainterPath& path, const QPointF& centre, qreal radius, qreal fromDegrees, qreal toDegrees) {
    qreal sweep = toDegrees - fromDegrees;
    if (sweep <= 0)
        sweep += 360;
    path.arcTo(circleAround(centre, radius), fromDegrees, sweep);
}

// The design's corners with its y turned downwards, so each triangle points where it did.
std::array<QPointF, 3> trianglePoints(const QRectF& rect, int orientation) {
    const qreal x = rect.left();
    const qreal y = rect.top();
    const qreal w = rect.width();
    const qreal h = rect.height();
    switch (orientation) {
    case PointsUp:
        return {QPointF(x, y + h), QPointF(x + w / 2, y), QPointF(x + w, y + h)};
    case PointsDown:
        return {QPointF(x, y), QPointF(x + w / 2, y + h), QPointF(x + w, y)};
    case PointsLeft:
        return {QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h / 2)};
    default:
        return {QPointF(x, y + h), QPointF(x, y), QPointF(x + w, y + h / 2)};
    }
}

} // namespace

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius) {
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, cornerRadius);
    return path;
}

QPainterPath bezierPathWithPlateInRect(const QRectF& rect) {
    QPainterPath path;
    appendBezierPathWithPlateInRect(path, rect);
    return path;
}

QPainterPath bezierPathWithTriangleInRect(const QRectF& rect, int orientation) {
    QPainterPath path;
    appendBezierPathWithTriangleInRect(path, rect, orientation);
    return path;
}

// From the left edge above the bottom left corner, counter-clockwise on the screen through the
// four corners (Qt's angles turn counter-clockwise on the screen, as the design's do).
void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect, qreal r) {
    if (rect.height() <= 0)
        return;
    const qreal left = rect.left();
    const qreal right = rect.right();
    const qreal top = rect.top();
    const qreal bottom = rect.bottom();
    path.moveTo(left, bottom - r);
    appendArc(path, {left + r, bottom - r}, r, 180, 270);
    appendArc(path, {right - r, bottom - r}, r, 270, 360);
    appendArc(path, {right - r, top + r}, r, 0, 90);
    appendArc(path, {left + r, top + r}, r, 90, 180);
    path.closeSubpath();
}

void appendBezierPathWithPlateInRect(QPainterPath& path, const QRectF& rect) {
    if (rect.height() <= 0)
        return;
    const qreal r = rect.height() / 2;
    const qreal middle = rect.top() + r;
    path.moveTo(rect.left() + r, rect.top());
    appendArc(path, {rect.left() + r, middle}, r, 90, 270);
    appendArc(path, {rect.right() - r, middle}, r, 270, 90);
    path.closeSubpath();
}

void appendBezierPathWithTriangleInRect(QPainterPath& path, const QRectF& rect, int orientation) {
    const std::array<QPointF, 3> points = trianglePoints(rect, orientation);
    path.moveTo(points[0]);
    path.lineTo(points[1]);
    path.lineTo(points[2]);
    path.closeSubpath();
}

} // namespace Additons
