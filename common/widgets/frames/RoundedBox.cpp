/*
 * Paints a titled box from its colours, its border width and a title that the whole process can
 * override. The setters store a value and ask for a repaint; the border width also changes the
 * content margins. On a paint, RoundedBoxGeometry turns the widget's rectangle and the measured
 * title into paths, which are then filled and stroked in layers.
 */
#include "RoundedBox.h"

#include "ColorGradient.h"
#include "RoundedBoxGeometry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Holds no value until a title is first set, which the first box does in setDefaults.
std::optional<QString>& sharedTitle() {
    static std::optional<QString> title;
    return title;
}

// The system's small control text size, in points.
constexpr int smallSystemFontSize = 11;
// The body's gradient runs from its top edge down.
constexpr float bodyGradientAngle = 270;

QColor grey(double white) {
    return QColor::fromRgbF(white, white, white);
}

} // namespace

RoundedBox::RoundedBox(QWidget* parent) : QWidget(parent) {
    setDefaults();
}

void RoundedBox::setDefaults() {
    mBorderColor = grey(0.5);
    mTitleColor = Qt::white;
    mGradientStartColor = grey(0.92);
    mGradientEndColor = grey(0.82);
    mBackgroundColor = grey(0.9);
    mTitleFont = font();
    mTitleFont.setBold(true);
    // The font has to be complete before updateMargins below measures it.
    mTitleFont.setPixelSize(smallSystemFontSize);
    setGlobalTitle(QString(""));
    updateMargins();
}

void RoundedBox::setGlobalTitle(const QString& title) {
    // Requests no repaint: boxes on screen take up the new title when they are next painted.
    sharedTitle() = title;
}

std::optional<QString> RoundedBox::globalTitle() {
    return sharedTitle();
}

void RoundedBox::setTitle(const QString& title) {
    mTitle = title;
    update();
}

void RoundedBox::setBorderWidth(qreal width) {
    mBorderWidth = width;
    updateMargins();
    update();
}

void RoundedBox::setBorderColor(const QColor& color) {
    mBorderColor = color;
    update();
}

void RoundedBox::setTitleColor(const QColor& color) {
    mTitleColor = color;
    update();
}

void RoundedBox::setGradientStartColor(const QColor& color) {
    mGradientStartColor = color.toRgb();
    // The gradient colours don't show while the plain background is drawn, so a repaint would
    // change nothing; setBackgroundColor tests the opposite case.
    if (mDrawsGradientBackground)
        update();
}

void RoundedBox::setGradientEndColor(const QColor& color) {
    mGradientEndColor = color.toRgb();
    if (mDrawsGradientBackground)
        update();
}

void RoundedBox::setBackgroundColor(const QColor& color) {
    mBackgroundColor = color;
    if (!mDrawsGradientBackground)
        update();
}

void RoundedBox::setDrawsFullTitleBar(bool full) {
    mDrawsFullTitleBar = full;
    update();
}

void RoundedBox::setSelected(bool selected) {
    mSelected = selected;
    update();
}

void RoundedBox::setDrawsGradientBackground(bool gradient) {
    mDrawsGradientBackground = gradient;
    update();
}

// Views laid out in the box stay below its title and inside its border.
void RoundedBox::updateMargins() {
    const int side = int(std::ceil(mBorderWidth)) + 4;
    // With the default border of 2 and a font 13 high, the top margin is 13 + 6 + 4 = 23 and the
    // side margin is 2 + 4 = 6.
    const int top = int(std::ceil(QFontMetricsF(mTitleFont).height() + 3 * mBorderWidth)) + 4;
    setContentsMargins(side, top, side, side);
}

void RoundedBox::paintEvent(QPaintEvent*) {
    // This overwrites the box's own title, so title() returns the shared one after a paint.
    if (const std::optional<QString> global = sharedTitle())
        mTitle = *global;
    const QFontMetricsF metrics(mTitleFont);
    const RoundedBoxGeometry geometry(QRectF(rect()), mBorderWidth,
                                      QSizeF(metrics.horizontalAdvance(mTitle), metrics.height()),
                                      mDrawsFullTitleBar);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = geometry.boxPath();
    if (mDrawsGradientBackground) {
        // The clip must end with the gradient, or it would cut off the outer half of the border,
        // which is stroked centred on the outline.
        painter.save();
        painter.setClipPath(box);
        ColorGradient::gradientWithBeginningColor(mGradientStartColor, mGradientEndColor)
            .fillRect(painter, box.boundingRect(), bodyGradientAngle);
        painter.restore();
    } else {
        painter.fillPath(box, mBackgroundColor);
    }
    const QColor frameColor = mSelected ? palette().color(QPalette::Highlight) : mBorderColor;
    // The title's background goes over the body and under the border and text, in the same colour
    // as the border.
    painter.fillPath(geometry.titlePath(), frameColor);
    // A pen of width 0 would still draw a one-pixel line, so no border means no stroke.
    if (mBorderWidth > 0)
        painter.strokePath(box, QPen(frameColor, mBorderWidth));
    painter.setFont(mTitleFont);
    painter.setPen(mTitleColor);
    const QRectF title = geometry.titleRect();
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(mTitle, Qt::ElideRight, title.width()));
}
