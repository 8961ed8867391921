#include "TSThinSplitView.h"

namespace {

constexpr double kListWidth = 218.0;

} // namespace

// The first pane keeps its width when the window is resized; the second takes the rest.
TSThinSplitView::TSThinSplitView(QWidget* parent) : TSSplitView(Qt::Horizontal, parent) {
    setStretchFactor(0, 0);
}

double TSThinSplitView::constrainMinCoordinate(double, int) const {
    return kListWidth;
}

double TSThinSplitView::constrainMaxCoordinate(double proposed, int) const {
    return proposed - width() * 60.0 / 100;
}
