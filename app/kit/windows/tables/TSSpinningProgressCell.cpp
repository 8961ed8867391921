/*
 * Copies the cell's rectangle and state into a progress bar option and has the widget's style draw
 * it, or the application's when the option names no widget.
 */
#include "TSSpinningProgressCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

void TSSpinningProgressCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionProgressBar bar;
    bar.rect = option.rect;
    bar.state = option.state | QStyle::State_Horizontal;
    bar.minimum = 0;
    bar.maximum = 100;
    // Rounds first, then clamps: 99.6 gives 100 and -3 gives 0. Data that is no number converts to
    // 0, an empty bar.
    bar.progress = qBound(0, qRound(index.data().toDouble()), 100);
    bar.textVisible = false;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}
