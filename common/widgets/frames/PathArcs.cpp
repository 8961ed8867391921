/*
 * Rounds one corner of a path: it finds where a circle of the given radius touches the two edges,
 * then adds a line to the first touching point and an arc to the second.
 */
#include "PathArcs.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace PathArcs {

void appendArcFromPoint(QPainterPath& path, const QPointF& corner, const QPointF& next, qreal radius) {
    const QPointF current = path.currentPosition();
    const QLineF in(corner, current);
    const QLineF out(corner, next);
    // Parallel edges give a cross product near 0; they have no usable bisector or half angle, and
    // the divisions below would fail.
    const qreal cross = in.dx() * out.dy() - in.dy() * out.dx();
    if (radius <= 0 || in.length() == 0 || out.length() == 0 || std::abs(cross) < 1e-9) {
        path.lineTo(corner);
        return;
    }
    const QPointF toCurrent = (current - corner) / in.length();
    const QPointF toNext = (next - corner) / out.length();
    // Half the angle between the two edges, and how far from the corner the arc meets them.
    const qreal half =
        std::acos(std::clamp(toCurrent.x() * toNext.x() + toCurrent.y() * toNext.y(), -1.0, 1.0)) / 2;
    // From (0,0) round (10,0) towards (10,10) with radius 4: reach 4, start (6,0), end (10,4),
    // centre (6,4), sweep -90.
    const qreal reach = radius / std::tan(half);
    const QPointF start = corner + toCurrent * reach;
    const QPointF end = corner + toNext * reach;
    QPointF bisector = toCurrent + toNext;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(half));
    // QPainterPath measures angles counter-clockwise on the screen, where y grows downwards.
    const auto angleOf = [&centre](const QPointF& point) {
        return std::atan2(centre.y() - point.y(), point.x() - centre.x()) * 180 / std::numbers::pi;
    };
    // The difference can be a full turn off: from 180 to -90 gives -270, which becomes 90, the
    // short way round.
    qreal sweep = angleOf(end) - angleOf(start);
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.lineTo(start);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), angleOf(start),
               sweep);
}

} // namespace PathArcs
