#include "HUDFrame.h"

#include "FrameGeometry.h"
#include "GradientFill.h"
#include "ImageButton.h"
#include "KitImages.h"

#include <QPainter>

namespace {

constexpr int titlePixelSize = 11;

// The design's colours with their alpha, or opaque where the window cannot be translucent.
QColor grey(double white, double alpha, bool translucent) {
    return QColor::fromRgbF(white, white, white, translucent ? alpha : 1.0);
}

} // namespace

HUDFrame::HUDFrame(QWidget* window)
    : WindowFrameView(window), mTitleCell(QColor::fromRgbF(0.1255, 0.1255, 0.1255, 0.5)),
      mCloseButton(new ImageButton(KitImages::imageNamed("HUDCloseButton"), this)) {
    mCloseButton->setObjectName("close");
    mCloseButton->setGeometry(FrameGeometry::hudCloseButtonRect(QSizeF(size())).toRect());
    connect(mCloseButton, &ImageButton::clicked, window, &QWidget::hide);
}

QRectF HUDFrame::contentRectInFrame(const QSizeF& frame) const {
    return FrameGeometry::hudContentRectInFrame(frame);
}

qreal HUDFrame::titleBarHeight() const {
    return FrameGeometry::hudTitleBarHeight;
}

QPainterPath HUDFrame::clippingPath() const {
    return GradientFill::bezierPathWithRoundedRect(QRectF(rect()), FrameGeometry::hudCornerRadius);
}

void HUDFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor body = grey(0.1255, 0.8353, isTranslucent());
    // An opaque window is shaped by its mask, whose edge is a pixel off the smooth outline here
    // and there: those pixels get the body's colour rather than the window's background.
    if (!isTranslucent())
        painter.fillRect(rect(), body);
    painter.setClipPath(clippingPath());
    painter.fillRect(rect(), body);
    drawTitleBar(painter);
    if (isResizable())
        drawResizeIndicators(painter);
}

void HUDFrame::drawTitleBar(QPainter& painter) {
    const QSizeF frame(size());
    painter.fillRect(FrameGeometry::hudTitleBarRect(frame), grey(0.251, 0.85, isTranslucent()));
    QFont font = painter.font();
    font.setPixelSize(titlePixelSize);
    painter.setFont(font);
    const QRectF title = FrameGeometry::hudTitleRect(frame);
    mTitleCell.drawInteriorWithFrame(
        painter, title, Qt::AlignCenter,
        painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, int(title.width())),
        Qt::white);
}

void HUDFrame::drawResizeIndicators(QPainter& painter) {
    painter.setPen(QPen(QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3), 1));
    painter.drawLines(FrameGeometry::hudResizeIndicatorLines(QSizeF(size())));
}
