#pragma once

#include "SelectionHighlight.h"

#include <QTableView>

// A table that draws its selected rows with a highlight image across the whole row, 2 pixels short
// of its height, instead of the style's selection colour: one image while its window is the key
// window, whichever view has the keyboard there, the other otherwise (the grey one for both by
// default).
class TSGradientSelectionTableView : public QTableView {
    Q_OBJECT
public:
    explicit TSGradientSelectionTableView(QWidget* parent = nullptr);
    // A table that draws its own pair of highlight images (key window and not).
    TSGradientSelectionTableView(const QString& focusedImage, const QString& unfocusedImage,
                                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void highlightSelectionInClipRect(QPainter& painter, const QRect& clip);

    SelectionHighlight mHighlight;
};
