/*
 * Remembers which pane shows and the last width the Exclude pane was given.
 */
#include "PreferenceWindowState.h"

bool PreferenceWindowState::showPane(PaneGeometry::Pane pane) {
    // mPane starts empty, so the first call reports a change for any pane.
    if (mPane == pane)
        return false;
    mPane = pane;
    return true;
}

void PreferenceWindowState::windowResized(int width) {
    if (mPane == PaneGeometry::Pane::Exclude)
        mExcludeWidth = width;
}
