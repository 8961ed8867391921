#pragma once

#include "SelectionHighlight.h"

#include <QTreeView>

// A tree that draws its selected rows with a highlight image across the whole row, light blue
// while it has the keyboard focus in the active window and grey otherwise. A right click first
// selects the row under the pointer alone, so that the context menu acts on that row. A drag of
// several rows carries the count badge (DragImage).
class TSGradientSelectionOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit TSGradientSelectionOutlineView(QWidget* parent = nullptr);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    SelectionHighlight mHighlight;
};
