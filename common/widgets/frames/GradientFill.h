#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Rounded rectangles and the two-colour fill of the kit's rounded views (the notice panel's
// background and quota bar, the scroller's knob), in Qt's coordinates.
namespace GradientFill {

// A rounded rectangle that starts at the middle of its top edge and goes round through the
// top-left, bottom-left, bottom-right and top-right corners; the radius is held to half the
// shorter side. Nothing for an empty rectangle, a plain rectangle for a radius of 0 or less.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal radius);
void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect, qreal radius);

// Fills the rectangle (within the painter's clip, which the caller sets to the shape) from the
// end colour to the start colour: with horizontal set in bands, the end colour at the bottom
// edge and the start colour at the top; else along x from x = 0, the end colour on the left,
// reaching the start colour at the rectangle's right edge.
void linearGradientFill(QPainter& painter, const QRectF& rect, const QColor& startColor,
                        const QColor& endColor, bool horizontal);

} // namespace GradientFill
