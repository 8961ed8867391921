/*
 * Sets up the splitter, makes its handles and limits where a divider may go: Qt's range is
 * narrowed by the two virtual constrain methods, and the asked position is held in what is left.
 */
#include "TSSplitView.h"

#include "TSSplitViewHandle.h"

#include <algorithm>

TSSplitView::TSSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* TSSplitView::createHandle() {
    auto* handle = new TSSplitViewHandle(orientation(), this);
    // Set here and not in the constructor, where a subclass's dividerThickness() could not be
    // reached yet.
    setHandleWidth(dividerThickness());
    return handle;
}

double TSSplitView::extent() const {
    return orientation() == Qt::Horizontal ? width() : height();
}

double TSSplitView::constrainMinCoordinate(double proposed, int) const {
    // A stacked view 400 high moves a proposed minimum of 0 to 200.
    const double share = orientation() == Qt::Horizontal ? 30 : 50;
    return proposed + extent() * share / 100;
}

double TSSplitView::constrainMaxCoordinate(double proposed, int) const {
    const double share = orientation() == Qt::Horizontal ? 30 : 20;
    return proposed - extent() * share / 100;
}

int TSSplitView::clampedPosition(int position, int index) const {
    int proposedMin = 0;
    int proposedMax = 0;
    getRange(index, &proposedMin, &proposedMax);
    const int low = qRound(constrainMinCoordinate(proposedMin, index));
    const int high = qRound(constrainMaxCoordinate(proposedMax, index));
    // The lower limit is applied last, so it wins if the two cross.
    return std::max(low, std::min(position, high));
}
