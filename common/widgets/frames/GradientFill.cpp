/*
 * Adds rounded rectangles to painter paths and fills rectangles with a blend of two colours.
 */
#include "GradientFill.h"

#include "PathArcs.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace GradientFill {

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, radius);
    return path;
}

void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect, qreal radius) {
    // An empty rectangle adds nothing, so the path may come back empty.
    if (rect.isEmpty())
        return;
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    // The radius is held to half the shorter side so that arcs on one edge cannot overlap: 15
    // becomes 10 in a rectangle of 100 by 20.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    // Starting in the middle of the top edge keeps the start clear of the corners, and the closing
    // line finishes that edge.
    path.moveTo(rect.center().x(), rect.top());
    PathArcs::appendArcFromPoint(path, rect.topLeft(), rect.bottomLeft(), r);
    PathArcs::appendArcFromPoint(path, rect.bottomLeft(), rect.bottomRight(), r);
    PathArcs::appendArcFromPoint(path, rect.bottomRight(), rect.topRight(), r);
    PathArcs::appendArcFromPoint(path, rect.topRight(), rect.topLeft(), r);
    path.closeSubpath();
}

void linearGradientFill(QPainter& painter, const QRectF& rect, const QColor& startColor,
                        const QColor& endColor, bool horizontal) {
    const QLineF axis = horizontal ? QLineF(0, rect.bottom(), 0, rect.top()) : QLineF(0, 0, rect.right(), 0);
    QLinearGradient shading(axis.p1(), axis.p2());
    // The end colour sits at the start of the axis. With horizontal set, the axis runs upwards, so
    // the start colour is at the top.
    shading.setColorAt(0, endColor);
    shading.setColorAt(1, startColor);
    shading.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, shading);
    painter.restore();
}

} // namespace GradientFill
