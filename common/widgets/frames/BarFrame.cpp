#include "BarFrame.h"

#include "FrameGeometry.h"
#include "GradientFill.h"
#include "KitImages.h"

#include <QPainter>

namespace {

constexpr int titlePixelSize = 13;
// The bars' gradients run from their top edge down.
constexpr float barGradientAngle = -90;

QColor grey(double white, double alpha = 1.0) {
    return QColor::fromRgbF(white, white, white, alpha);
}

// Fills only a rectangle with room in it, so that a bar of a few points draws its lines and
// no more.
void fill(QPainter& painter, const QRectF& rect, const QColor& color) {
    if (rect.width() > 0 && rect.height() > 0)
        painter.fillRect(rect, color);
}

} // namespace

BarFrame::BarFrame(QWidget* window)
    : WindowFrameView(window),
      mInnerGradient(ColorGradient::gradientWithBeginningColor(gradientStartColor(), gradientEndColor())),
      mOuterGradient(ColorGradient::gradientWithBeginningColor(gradient2StartColor(), gradient2EndColor())),
      mTitleCell(Qt::white) {}

void BarFrame::setTitleBarHeight(qreal height) {
    mTitleBarHeight = height;
    update();
}

void BarFrame::setBottomBarHeight(qreal height) {
    mBottomBarHeight = height;
    update();
}

void BarFrame::setMidBarHeight(qreal height, qreal originY) {
    mMidBarHeight = height;
    mMidBarOriginY = originY;
    update();
}

QColor BarFrame::backgroundColor() {
    return grey(0.8784);
}

QColor BarFrame::gradientStartColor() {
    return grey(0.7725);
}

QColor BarFrame::gradientEndColor() {
    return grey(0.5882);
}

QColor BarFrame::gradient2StartColor() {
    return grey(0.702);
}

QColor BarFrame::gradient2EndColor() {
    return grey(0.5451);
}

QColor BarFrame::edgeColor() {
    return grey(0.8863);
}

QColor BarFrame::bottomEdgeColor() {
    return grey(0.4);
}

QColor BarFrame::topWindowEdgeColor() {
    return grey(0.8706);
}

QColor BarFrame::bottomWindowEdgeColor() {
    return grey(0.2549);
}

QColor BarFrame::titleColor() const {
    return grey(0.0, window()->isActiveWindow() ? 0.9 : 0.5);
}

QRectF BarFrame::contentRectInFrame(const QSizeF& frame) const {
    return FrameGeometry::barContentRectInFrame(frame);
}

QPainterPath BarFrame::clippingPath() const {
    return GradientFill::bezierPathWithRoundedRect(QRectF(rect()), cornerRadius);
}

void BarFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An opaque window is shaped by its mask, a pixel off the smooth outline here and there.
    if (!isTranslucent())
        painter.fillRect(rect(), backgroundColor());
    painter.setClipPath(clippingPath());
    painter.fillRect(rect(), backgroundColor());
    const QSizeF frame(size());
    if (mMidBarHeight > 0)
        drawMidBar(painter,
                   FrameGeometry::barMidBarRect(frame, mBottomBarHeight, mMidBarHeight, mMidBarOriginY));
    drawTitleBar(painter, FrameGeometry::barTitleBarRect(frame, mTitleBarHeight));
    drawBottomBar(painter, FrameGeometry::barBottomBarRect(frame, mBottomBarHeight));
    if (isResizable())
        drawGrowBox(painter);
}

// Both gradients over the band, the outer across the full width and the inner one point in
// from each side, so that the bar gets a lighter rim.
void BarFrame::drawGradients(QPainter& painter, const QRectF& band) {
    if (band.height() <= 0)
        return;
    mOuterGradient.fillRect(painter, band, barGradientAngle);
    mInnerGradient.fillRect(painter, band.adjusted(1, 0, -1, 0), barGradientAngle);
}

void BarFrame::drawTitleBar(QPainter& painter, const QRectF& bar) {
    fill(painter, bar, topWindowEdgeColor());
    fill(painter, bar.adjusted(0, 1, 0, 0), bottomEdgeColor());
    drawGradients(painter, QRectF(bar.x(), bar.y() + 2, bar.width(), bar.height() - 3));
    const QImage left = KitImages::imageNamed("IWWindowCornerTL");
    const QImage right = KitImages::imageNamed("IWWindowCornerTR");
    painter.drawImage(bar.topLeft(), left);
    painter.drawImage(QPointF(bar.right() - right.width(), bar.top()), right);
    drawTitle(painter, bar);
}

// The bottom and middle bars: a dark line at the bottom, a darker one at the top with a light
// line under it, and the gradients between.
void BarFrame::drawBarBands(QPainter& painter, const QRectF& bar) {
    fill(painter, bar, bottomWindowEdgeColor());
    fill(painter, QRectF(bar.x(), bar.y(), bar.width(), bar.height() - 1), bottomEdgeColor());
    fill(painter, QRectF(bar.x(), bar.y() + 1, bar.width(), bar.height() - 3), edgeColor());
    drawGradients(painter, QRectF(bar.x(), bar.y() + 2, bar.width(), bar.height() - 3));
}

void BarFrame::drawBottomBar(QPainter& painter, const QRectF& bar) {
    drawBarBands(painter, bar);
    const QImage left = KitImages::imageNamed("IWWindowCornerBL");
    const QImage right = KitImages::imageNamed("IWWindowCornerBR");
    painter.drawImage(QPointF(bar.left(), bar.bottom() - left.height()), left);
    painter.drawImage(QPointF(bar.right() - right.width(), bar.bottom() - right.height()), right);
}

void BarFrame::drawMidBar(QPainter& painter, const QRectF& bar) {
    drawBarBands(painter, bar);
}

void BarFrame::drawTitle(QPainter& painter, const QRectF& bar) {
    QFont font = painter.font();
    font.setPixelSize(titlePixelSize);
    painter.setFont(font);
    const QRectF title = bar.adjusted(8, 0, -8, 0);
    mTitleCell.drawInteriorWithFrame(
        painter, title, Qt::AlignCenter,
        painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, int(title.width())),
        titleColor());
}

void BarFrame::drawGrowBox(QPainter& painter) {
    const QImage grip = KitImages::imageNamed("IWWindowResizeControl");
    // The standard grow box's place, 3 points to the right and 2 up.
    const QPointF standard(width() - grip.width() - 3, height() - grip.height());
    painter.drawImage(standard + QPointF(3, -2), grip);
}
