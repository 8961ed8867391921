#pragma once

#include "GradientTableCell.h"

// A text column of the application's tables: a selected cell shows its text in white over the
// highlight, two points in from the left, shortened as the view's elide mode says.
class GradientTableTextCell : public GradientTableCell {
    Q_OBJECT
public:
    using GradientTableCell::GradientTableCell;

protected:
    void paintOnHighlight(QPainter& painter, const QStyleOptionViewItem& cell) const override;
};
