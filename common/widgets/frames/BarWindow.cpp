/*
 * Keeps a frameless window and the BarFrame that paints it in step. The content view, the
 * resizable setting and the bar heights are all asked of or given to the frame, so the window
 * keeps no copy of them. Each resize of the window hands the frame the window's whole area.
 */
#include "BarWindow.h"

#include "BarFrame.h"
#include "FrameGeometry.h"
#include "WindowCompositing.h"

BarWindow::BarWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), mFrame(nullptr) {
    setAttribute(Qt::WA_TranslucentBackground, WindowCompositing::isActive());
    mFrame = new BarFrame(this);
    // The frame is made before this because resizeEvent uses it without a check. A 400 by 300
    // content rectangle at (100, 100) gives a window at (100, 75), 400 by 325.
    setGeometry(FrameGeometry::barFrameRectForContentRect(QRectF(contentRect)).toRect());
}

QWidget* BarWindow::contentView() const {
    return mFrame->contentView();
}

void BarWindow::setContentView(QWidget* view) {
    mFrame->setContentView(view);
}

void BarWindow::setResizable(bool resizable) {
    mFrame->setResizable(resizable);
}

qreal BarWindow::titleBarHeight() const {
    return mFrame->titleBarHeight();
}

void BarWindow::setTitleBarHeight(qreal height) {
    mFrame->setTitleBarHeight(height);
}

qreal BarWindow::bottomBarHeight() const {
    return mFrame->bottomBarHeight();
}

void BarWindow::setBottomBarHeight(qreal height) {
    mFrame->setBottomBarHeight(height);
}

qreal BarWindow::midBarHeight() const {
    return mFrame->midBarHeight();
}

qreal BarWindow::midBarOriginY() const {
    return mFrame->midBarOriginY();
}

void BarWindow::setMidBarHeight(qreal height, qreal originY) {
    mFrame->setMidBarHeight(height, originY);
}

void BarWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    mFrame->setGeometry(rect());
}
