/*
 * Draws widgets into ARGB32 images and writes each picture as a PNG, so that a test can read its
 * pixels and a person can look at it. Both grab functions go through save() before they return the
 * image. near() then judges single pixels and builds the failure text, and grey() gives a shade to
 * expect.
 */
#include "Shots.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace Shots {

QImage grab(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    save(image, name);
    return image;
}

QImage grabOver(QWidget& widget, const QColor& backdrop, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(backdrop);
    QPainter painter(&image);
    // DrawChildren alone leaves out the window's background, which would otherwise cover the
    // backdrop.
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    save(image, name);
    return image;
}

void save(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(NORVANE_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance) {
    // The limits are inclusive: with tolerance 2, 126 to 130 pass for 128.
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                       std::abs(actual.green() - expected.green()) <= tolerance &&
                       std::abs(actual.blue() - expected.blue()) <= tolerance &&
                       std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour " << actual.name(QColor::HexArgb).toStdString() << ", expected "
           << expected.name(QColor::HexArgb).toStdString() << " within " << tolerance;
}

QColor grey(double white) {
    return QColor::fromRgbF(white, white, white);
}

} // namespace Shots
