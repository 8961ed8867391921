#pragma once

#include "PaneGeometry.h"

#include <optional>

// What the preferences window shows: the pane and the width the Exclude pane keeps. The window
// asks it before it switches panes and tells it of each resize.
class PreferenceWindowState {
public:
    explicit PreferenceWindowState(double excludeWidth) : mExcludeWidth(excludeWidth) {}

    std::optional<PaneGeometry::Pane> pane() const { return mPane; }
    double excludeWidth() const { return mExcludeWidth; }
    // False when the pane already shows: nothing changes, not even the size.
    bool showPane(PaneGeometry::Pane pane);
    // Only a resize on the Exclude pane is its width.
    void windowResized(int width);

private:
    std::optional<PaneGeometry::Pane> mPane;
    double mExcludeWidth;
};
