#pragma once

#include <QStyledItemDelegate>

// A table cell that shows its value (0 to 100) as a live progress bar, painted by the style in
// the cell's rectangle: no widget is placed in the table.
class TSSpinningProgressCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
