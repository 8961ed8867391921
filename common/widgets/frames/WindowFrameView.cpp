/*
 * Turns window events into work on the frame: a resize places the content again and renews the
 * mask, a title or activation change repaints, and a left press becomes a resize or a move. Resize
 * edges are tested before the title bar. Only a move the window system refuses sets mDragStart,
 * which mouse moves then follow until a release.
 */
#include "WindowFrameView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// How near an edge a press resizes the window, and the square of the bottom-right corner.
constexpr int edgeReach = 4;
constexpr int cornerReach = 16;

} // namespace

WindowFrameView::WindowFrameView(QWidget* window) : QWidget(window) {
    window->installEventFilter(this);
}

void WindowFrameView::setContentView(QWidget* view) {
    delete mContentView;
    mContentView = view;
    if (view != nullptr) {
        view->setParent(this);
        placeContentView();
        view->show();
    }
}

void WindowFrameView::setResizable(bool resizable) {
    mResizable = resizable;
    update();
}

bool WindowFrameView::isTranslucent() const {
    return window()->testAttribute(Qt::WA_TranslucentBackground);
}

// Only listens: the base call returns false, so the window still handles the event itself.
bool WindowFrameView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange))
        update();
    return QWidget::eventFilter(watched, event);
}

void WindowFrameView::placeContentView() {
    if (mContentView)
        mContentView->setGeometry(contentRectInFrame(QSizeF(size())).toRect());
}

void WindowFrameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContentView();
    // The mask is in window coordinates, so the frame sets it only when it sits directly in the
    // window.
    if (!isTranslucent() && window() == parentWidget())
        window()->setMask(QRegion(clippingPath().toFillPolygon().toPolygon()));
}

// In a 400 by 300 frame, (390, 290) gives bottom and right, (2, 100) left, and (2, 298) left and
// bottom. The top edge is not tested, so a press there counts for the title bar.
Qt::Edges WindowFrameView::resizeEdgesAt(const QPoint& point) const {
    if (!mResizable)
        return {};
    if (point.x() >= width() - cornerReach && point.y() >= height() - cornerReach)
        return Qt::BottomEdge | Qt::RightEdge;
    Qt::Edges edges;
    if (point.x() < edgeReach)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - edgeReach)
        edges |= Qt::RightEdge;
    if (point.y() >= height() - edgeReach)
        edges |= Qt::BottomEdge;
    return edges;
}

void WindowFrameView::mousePressEvent(QMouseEvent* event) {
    QWindow* handle = window()->windowHandle();
    if (event->button() != Qt::LeftButton || handle == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (const Qt::Edges edges = resizeEdgesAt(point)) {
        handle->startSystemResize(edges);
    } else if (point.y() < titleBarHeight() && !handle->startSystemMove()) {
        // With the window at (100, 50), a press at (130, 60) stores (30, 10); moving to (150, 80)
        // puts the window at (120, 70).
        mDragStart = event->globalPosition().toPoint() - window()->pos();
    }
    event->accept();
}

void WindowFrameView::mouseMoveEvent(QMouseEvent* event) {
    if (mDragStart)
        window()->move(event->globalPosition().toPoint() - *mDragStart);
    QWidget::mouseMoveEvent(event);
}

void WindowFrameView::mouseReleaseEvent(QMouseEvent* event) {
    mDragStart.reset();
    QWidget::mouseReleaseEvent(event);
}
