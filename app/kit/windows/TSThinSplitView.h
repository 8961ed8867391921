#pragma once

#include "TSSplitView.h"

// The split of the main window's side list: a thin divider that never comes nearer the left
// edge than the list's width, and leaves 60 per cent of the view on its right.
class TSThinSplitView : public TSSplitView {
    Q_OBJECT
public:
    explicit TSThinSplitView(QWidget* parent = nullptr);

    int dividerThickness() const override { return 2; }
    bool drawsDimple() const override { return false; }
    double constrainMinCoordinate(double proposed, int index) const override;
    double constrainMaxCoordinate(double proposed, int index) const override;
};
