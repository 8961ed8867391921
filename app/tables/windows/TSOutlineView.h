#pragma once

#include <QTreeView>

// The application's outline: a right click selects the clicked row alone and draws the change at
// once, before the context menu opens for it.
class TSOutlineView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
