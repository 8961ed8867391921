#pragma once

#include <QStyledItemDelegate>

// A text column of the application's tables: a selected cell is drawn on the tiled highlight
// with its text in white, two points in from the left, shortened as the view's elide mode says;
// an unselected cell as any other.
class GradientTableTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
