#pragma once

#include <QStyledItemDelegate>

// The highlight cells of the application's tables: a selected cell is drawn on the tiled
// highlight (see TiledHighlight), then with what the kind of cell draws on it; an unselected cell
// as any other.
class GradientTableCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Draws the cell's content over the highlight; the cell is the option with the row's data.
    virtual void paintOnHighlight(QPainter& painter, const QStyleOptionViewItem& cell) const = 0;
};
