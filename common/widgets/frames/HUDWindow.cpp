/*
 * Joins a frameless tool window to the HUDFrame that fills it: content view and resizing calls go
 * straight to the frame, and resizeEvent stretches the frame over the whole window.
 */
#include "HUDWindow.h"

#include "FrameGeometry.h"
#include "HUDFrame.h"
#include "WindowCompositing.h"

HUDWindow::HUDWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mFrame(nullptr) {
    setAttribute(Qt::WA_TranslucentBackground, WindowCompositing::isActive());
    mFrame = new HUDFrame(this);
    // mFrame is set before this, because resizeEvent uses it without a check.
    setGeometry(FrameGeometry::hudFrameRectForContentRect(QRectF(contentRect)).toRect());
}

QWidget* HUDWindow::contentView() const {
    return mFrame->contentView();
}

void HUDWindow::setContentView(QWidget* view) {
    mFrame->setContentView(view);
}

void HUDWindow::setResizable(bool resizable) {
    mFrame->setResizable(resizable);
}

void HUDWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    mFrame->setGeometry(rect());
}
