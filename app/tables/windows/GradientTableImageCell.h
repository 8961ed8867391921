#pragma once

#include <QStyledItemDelegate>

// An image column of the application's tables: a selected cell is drawn on the tiled highlight
// with the row's image centred over it; an unselected cell as any other.
class GradientTableImageCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
