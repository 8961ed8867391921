#pragma once

#include <QPainterPath>
#include <QPointF>

// The kit's rounded shapes are built the way their designs give them: from the current point
// of the path, a line and an arc of the radius that turns the corner at one point towards the
// next, as a pen drawing along the two edges would round it. QPainterPath's own rounded
// rectangles place their arcs differently, so they are not used for these shapes.
namespace PathArcs {

// Appends the line and the arc that round the corner between the current point, the corner
// and the next point; a straight or empty corner gets a line to the corner.
void appendArcFromPoint(QPainterPath& path, const QPointF& corner, const QPointF& next, qreal radius);

} // namespace PathArcs
