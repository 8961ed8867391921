/*
 * Paints highlight images behind the selected rows of a table. On each paint event the images go
 * onto the viewport first, then QTableView draws the cells over them.
 */
#include "TSGradientSelectionTableView.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// The highlight leaves the bottom of each selected row unpainted, so that selected rows stay apart.
constexpr int kRowGap = 2;

} // namespace

TSGradientSelectionTableView::TSGradientSelectionTableView(QWidget* parent)
    : TSGradientSelectionTableView("highlight_grey", "highlight_grey", parent) {}

TSGradientSelectionTableView::TSGradientSelectionTableView(const QString& focusedImage,
                                                           const QString& unfocusedImage, QWidget* parent)
    : QTableView(parent), mHighlight(focusedImage, unfocusedImage) {
    SelectionHighlight::clearSelectionColours(this);
}

void TSGradientSelectionTableView::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class opens its own, since a widget
        // can have only one active painter at a time.
        QPainter painter(viewport());
        highlightSelectionInClipRect(painter, event->rect());
    }
    QTableView::paintEvent(event);
}

void TSGradientSelectionTableView::highlightSelectionInClipRect(QPainter& painter, const QRect& clip) {
    if (model() == nullptr || selectionModel() == nullptr || !selectionModel()->hasSelection())
        return;
    // rowAt gives -1 where there is no row. If even the top of the clip lies below the last row,
    // there is nothing to highlight.
    const int first = rowAt(clip.top());
    int last = rowAt(clip.bottom());
    if (first < 0)
        return;
    // The clip reaches past the last row, so the loop runs to the end: with 5 rows and a clip
    // starting in row 3, it covers rows 3 and 4.
    if (last < 0)
        last = model()->rowCount(rootIndex()) - 1;
    // The window the user types into, whichever of its views has the keyboard.
    const bool keyWindow = isActiveWindow();
    // A selected row 24 pixels high at y 48 gets an image 22 high, from 48 to 70.
    for (int row = first; row <= last; ++row) {
        if (selectionModel()->rowIntersectsSelection(row, rootIndex()))
            mHighlight.draw(painter,
                            QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row) - kRowGap),
                            keyWindow);
    }
}
