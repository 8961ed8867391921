/*
 * Picks one of two images by the view's focus and repeats it across a cell; both are loaded at the
 * first call and kept from then on.
 */
#include "TiledHighlight.h"

#include "KitImages.h"
#include "SelectionHighlight.h"

#include <QPainter>

const QImage& TiledHighlight::imageFor(const QWidget* view) {
    static const QImage blue = KitImages::imageNamed(QStringLiteral("highlight_blue"));
    static const QImage grey = KitImages::imageNamed(QStringLiteral("highlight_grey"));
    return view && SelectionHighlight::isFirstResponder(view) ? blue : grey;
}

void TiledHighlight::tile(QPainter& painter, const QRect& cell, const QImage& image) {
    // A null image is 0 wide, so the loop below would never advance.
    if (image.isNull())
        return;
    painter.save();
    painter.setClipRect(cell, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // A cell 25 wide at x 10 with an image 10 wide gets tiles at 10, 20 and 30, the last clipped
    // at 35.
    for (int x = cell.x(); x < cell.x() + cell.width(); x += image.width())
        painter.drawImage(QRect(x, cell.y(), image.width(), cell.height()), image);
    painter.restore();
}
