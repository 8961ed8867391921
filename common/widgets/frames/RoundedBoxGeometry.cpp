#include "RoundedBoxGeometry.h"

#include "PathArcs.h"

#include <algorithm>
#include <cmath>

namespace {

// Corner points are cut to whole points as the design counts from the bottom edge up: in Qt's
// coordinates, where y counts down, that rounds y up.
QPointF cut(qreal x, qreal y) {
    return QPointF(std::floor(x), std::ceil(y));
}

// The rectangle widened to whole points on every side.
QRectF outwardToWholePoints(const QRectF& rect) {
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

QPainterPath boxOutline(const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.center().x(), box.bottom());
    const qreal r = RoundedBoxGeometry::cornerRadius;
    PathArcs::appendArcFromPoint(path, cut(box.right(), box.bottom()), cut(box.right(), box.top()), r);
    PathArcs::appendArcFromPoint(path, cut(box.right(), box.top()), cut(box.left(), box.top()), r);
    PathArcs::appendArcFromPoint(path, cut(box.left(), box.top()), cut(box.left(), box.bottom()), r);
    PathArcs::appendArcFromPoint(path, cut(box.left(), box.bottom()), cut(box.right(), box.bottom()), r);
    path.closeSubpath();
    return path;
}

} // namespace

RoundedBoxGeometry::RoundedBoxGeometry(const QRectF& bounds, qreal borderWidth, const QSizeF& titleSize,
                                       bool drawsFullTitleBar) {
    const qreal inset = borderWidth / 2;
    // The half point moves the outline onto pixel centres; the design moves it up, that is to a
    // smaller y here.
    mBoxRect = outwardToWholePoints(bounds.adjusted(inset, inset, -inset, -inset)).translated(0.5, -0.5);
    mBoxPath = boxOutline(mBoxRect);
    const qreal margin = borderWidth + 4;
    mTitleRect =
        QRectF(bounds.x() + margin, bounds.y() + 2 * borderWidth,
               std::min(titleSize.width() + borderWidth, bounds.width() - 2 * margin), titleSize.height());
    mTitlePath = titlePathWithinRect(mBoxRect, cornerRadius, mTitleRect, drawsFullTitleBar, &mTab);
}

QPainterPath RoundedBoxGeometry::titlePathWithinRect(const QRectF& box, qreal radius, const QRectF& title,
                                                     bool drawsFullTitleBar, bool* tab) {
    // As far below the title as the title is below the box's top.
    const qreal bottom = title.bottom() + (title.top() - box.top());
    const bool isTab = box.width() >= title.width() + 20 && !drawsFullTitleBar;
    if (tab)
        *tab = isTab;
    QPainterPath path;
    path.moveTo(cut(box.left(), bottom));
    if (isTab) {
        const qreal right = box.left() + title.width() + 2 * (title.left() - box.left());
        PathArcs::appendArcFromPoint(path, cut(right, bottom), cut(right, box.top()), radius);
        path.lineTo(cut(right, box.top()));
    } else {
        path.lineTo(cut(box.right(), bottom));
        PathArcs::appendArcFromPoint(path, cut(box.right(), box.top()), cut(box.center().x(), box.top()),
                                     radius);
    }
    PathArcs::appendArcFromPoint(path, cut(box.left(), box.top()), cut(box.left(), bottom), radius);
    path.closeSubpath();
    return path;
}
