#include "KitImages.h"

#include "TraceSink.h"

#include <QPixmap>

namespace {

QString imagePath(const QString& name) {
    return ":/norvane/images/" + name + ".png";
}

} // namespace

QImage KitImages::imageNamed(const QString& name) {
    QImage image(imagePath(name));
    if (image.isNull())
        TraceSink::trace("No image named \"" + name + "\" in the widget kit");
    return image;
}

QIcon KitImages::iconNamed(const QString& name) {
    const QImage image = imageNamed(name);
    if (image.isNull())
        return QIcon();
    QIcon icon(QPixmap::fromImage(image));
    // Offered as an icon of twice the size: a large panel takes it as it is, and a dense screen
    // takes it for the small size all the same.
    QImage large(imagePath(name + "@2x"));
    large.setDevicePixelRatio(1.0);
    if (!large.isNull())
        icon.addPixmap(QPixmap::fromImage(large));
    return icon;
}
