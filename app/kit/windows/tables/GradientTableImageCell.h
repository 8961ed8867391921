#pragma once

#include "GradientTableCell.h"

// An image column of the application's tables: a selected cell shows the row's image centred
// over the highlight.
class GradientTableImageCell : public GradientTableCell {
    Q_OBJECT
public:
    using GradientTableCell::GradientTableCell;

protected:
    void paintOnHighlight(QPainter& painter, const QStyleOptionViewItem& cell) const override;
};
