/*
 * Turns a drag on the divider into a position in the view and paints the divider. A press records
 * where in the handle the pointer took hold; each move subtracts that offset and passes through
 * moveDivider(), which lets the view clamp the result before the splitter is moved.
 */
#include "TSSplitViewHandle.h"

#include "TSSplitView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

TSSplitViewHandle::TSSplitViewHandle(Qt::Orientation orientation, TSSplitView* parent)
    : QSplitterHandle(orientation, parent), mView(parent) {}

int TSSplitViewHandle::pick(const QPoint& point) const {
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

void TSSplitViewHandle::moveDivider(int position) {
    const int index = mView->indexOf(this);
    moveSplitter(mView->clampedPosition(position, index));
}

void TSSplitViewHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        mMouseOffset = pick(event->position().toPoint());
    QSplitterHandle::mousePressEvent(event);
}

void TSSplitViewHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Mapped through global coordinates to the view, since the handle itself moves during the
    // drag. Held 3 pixels in, with the pointer at 203 in the view, the divider is asked to go to
    // 200.
    moveDivider(pick(mView->mapFromGlobal(event->globalPosition().toPoint())) - mMouseOffset);
}

void TSSplitViewHandle::paintEvent(QPaintEvent*) {
    if (mView->dividerThickness() <= 0)
        return;
    QPainter painter(this);
    const bool sideBySide = orientation() == Qt::Horizontal;
    // The gradient runs across the divider's thickness, so its shading looks the same in both
    // orientations.
    QLinearGradient bar(rect().topLeft(), sideBySide ? rect().topRight() : rect().bottomLeft());
    bar.setColorAt(0, QColor(236, 238, 242));
    bar.setColorAt(0.5, QColor(214, 218, 226));
    bar.setColorAt(1, QColor(188, 193, 203));
    painter.fillRect(rect(), bar);
    if (!mView->drawsDimple())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 126, 138));
    const QPointF centre = QRectF(rect()).center();
    painter.drawEllipse(centre, 2.0, 2.0);
}
