/*
 * Loads a kit image from the compiled-in PNG resources and traces a miss.
 */
#include "KitImages.h"

#include "TraceSink.h"

QImage KitImages::imageNamed(const QString& name) {
    QImage image(":/norvane/images/" + name + ".png");
    if (image.isNull())
        TraceSink::trace("No image named \"" + name + "\" in the widget kit");
    return image;
}
