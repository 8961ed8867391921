#pragma once

#include "SelectionHighlight.h"

#include <QTableView>

// A table that draws its selected rows with the grey highlight image across the whole row
// instead of the style's selection colour, with or without the keyboard focus.
class TSGradientSelectionTableView : public QTableView {
    Q_OBJECT
public:
    explicit TSGradientSelectionTableView(QWidget* parent = nullptr);
    // A table that draws its own pair of highlight images (with and without the focus).
    TSGradientSelectionTableView(const QString& focusedImage, const QString& unfocusedImage,
                                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void highlightSelectionInClipRect(QPainter& painter, const QRect& clip);

    SelectionHighlight mHighlight;
};
