/*
 * Paints a button as its image alone, stretched to the widget, with the darker version made once
 * at construction.
 */
#include "ImageButton.h"

#include <QPainter>

namespace {

// The image darkened where it is not transparent.
QImage pressedLook(const QImage& image) {
    // A painter cannot be opened on a null image.
    if (image.isNull())
        return image;
    QImage pressed = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&pressed);
    // Keeps the image's own alpha, so transparent parts stay clear. Black at alpha 70 of 255 takes
    // an opaque white pixel from 255 to about 185.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(pressed.rect(), QColor(0, 0, 0, 70));
    return pressed;
}

} // namespace

ImageButton::ImageButton(const QImage& image, QWidget* parent)
    : QAbstractButton(parent), mImage(image), mPressedImage(pressedLook(image)) {
    setFocusPolicy(Qt::NoFocus);
}

QSize ImageButton::sizeHint() const {
    return mImage.size();
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), isDown() ? mPressedImage : mImage);
}
