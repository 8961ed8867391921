#pragma once

#include <QPainterPath>
#include <QRectF>

// Shapes for the application's small drawings: a rounded rectangle, a plate (a capsule) and a
// triangle, built arc by arc and point by point as their designs give them, in Qt's coordinates
// (y grows downwards), so a triangle points on the screen where its design points.
namespace Additons {

// Orientations of a triangle: where its tip points.
enum TriangleOrientation { PointsUp = 0, PointsDown = 1, PointsLeft = 2, PointsRight = 3 };

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius);
QPainterPath bezierPathWithPlateInRect(const QRectF& rect);
QPainterPath bezierPathWithTriangleInRect(const QRectF& rect, int orientation);

// A rectangle of no height appends nothing.
void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect, qreal cornerRadius);
// The radius is half the height; a rectangle of no height appends nothing.
void appendBezierPathWithPlateInRect(QPainterPath& path, const QRectF& rect);
// An orientation outside the four points right.
void appendBezierPathWithTriangleInRect(QPainterPath& path, const QRectF& rect, int orientation);

} // namespace Additons
