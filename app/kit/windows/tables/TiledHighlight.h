#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

// The selection of the application's highlight cells: an image repeated across the selected
// cell, blue while the cell's view is what the keyboard types into in the active window, grey
// otherwise (an inactive window, or another view with the focus).
class TiledHighlight {
public:
    // The image the cells of the view draw their selection with now.
    static const QImage& imageFor(const QWidget* view);
    // Tiles from the cell's left edge, one image width at a time, each tile stretched to the cell's
    // height; the last tile is cut at the cell's right edge.
    static void tile(QPainter& painter, const QRect& cell, const QImage& image);
};
