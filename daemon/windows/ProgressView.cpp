/*
 * Paints a quota bar in layers from a percentage that is held to 0..100. Setting the value
 * schedules a repaint, and the paint handler asks the notice model for both the width of the used
 * part and the text, so the two come from the same number.
 */
#include "ProgressView.h"

#include "GradientFill.h"
#include "NoticeModel.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal barRadius = 1;
constexpr int textPixelSize = 8;

QColor grey(qreal white, qreal alpha = 1.0) {
    return QColor::fromRgbF(white, white, white, alpha);
}

} // namespace

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {}

// Out of range values are pulled to the nearest end: 130 becomes 100 and -5 becomes 0.
void ProgressView::setProgressValue(int value) {
    mProgressValue = std::clamp(value, 0, 100);
    update();
}

void ProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = rect();
    const QPainterPath rounded = GradientFill::bezierPathWithRoundedRect(bar, barRadius);
    // The clip keeps the square-cornered fills below inside the rounded shape.
    painter.setClipPath(rounded);
    // Light at the top, dark at the bottom edge.
    GradientFill::linearGradientFill(painter, bar, grey(2.0 / 3), grey(1.0 / 3, 0.8), true);
    painter.strokePath(rounded, QPen(Qt::black, 1));

    const qreal used = NoticeModel::usedWidth(mProgressValue, bar.width());
    // The shading covers the whole bar first, and the unused rest is then veiled in nearly opaque
    // black. With a used width of 60 in a bar 80 wide, the veil starts at 60 and is 20 wide.
    painter.fillRect(QRectF(bar.x() + used, bar.y(), bar.width() - used, bar.height()), grey(0, 0.8));
    // Drawn after the veil, which would otherwise darken the rim on the unused side.
    painter.strokePath(rounded, QPen(grey(2.0 / 3), 1));

    QFont font = painter.font();
    font.setPixelSize(textPixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(bar, Qt::AlignCenter, NoticeModel::barTextOf(mProgressValue));
}
