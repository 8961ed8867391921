/*
 * Lets the panes meet at a handle of no width and keeps them from being collapsed.
 */
#include "TSSplitViewStatic.h"

TSSplitViewStatic::TSSplitViewStatic(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(0);
    setChildrenCollapsible(false);
}
