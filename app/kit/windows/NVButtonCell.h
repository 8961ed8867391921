#pragma once

#include <QColor>
#include <QImage>

// The tint of a drawn button: the pixels the button drew take the tint colour, and the drawing
// is laid over them again with a darkening composition, so that its shading shows through the
// colour. No tint, or a clear one, leaves the drawing as it is.
class NVButtonCell {
public:
    static QImage tinted(const QImage& drawn, const QColor& tint);
};
