/*
 * Paints a rounded black body with a white rim behind the notice's fields. Whether the body is
 * translucent is asked anew at each paint, from the compositing state.
 */
#include "RoundedCornersView.h"

#include "GradientFill.h"
#include "WindowCompositing.h"

#include <QPainter>

namespace {

constexpr qreal bodyAlpha = 0.7;
constexpr qreal rimWidth = 2.5;

} // namespace

RoundedCornersView::RoundedCornersView(QWidget* parent) : QWidget(parent) {}

void RoundedCornersView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const qreal alpha = WindowCompositing::isActive() ? bodyAlpha : 1.0;
    painter.fillPath(GradientFill::bezierPathWithRoundedRect(bounds, cornerRadius),
                     QColor::fromRgbF(0, 0, 0, alpha));
    painter.strokePath(GradientFill::bezierPathWithRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius),
                       QPen(Qt::white, rimWidth));
}
