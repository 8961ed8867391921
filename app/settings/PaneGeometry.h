#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

// The sizes of the preferences window for each pane: its limits, the size of the Exclude pane's
// view, and the window frame that shows a pane while the window keeps its left and top edges.
// Pure functions, so the window and its tests share one table.
class PaneGeometry {
public:
    enum class Pane { General, OrkaGeneral, AutoPause, Exclude };

    // The toolbar label of the pane; the Orka General pane's ends in a blank.
    static QString identifier(Pane pane);
    static QSize minimumSize(Pane pane, bool norvaneBrand);
    static QSize maximumSize(Pane pane, bool norvaneBrand);
    static QSize excludeViewSize() { return {483, 531}; }
    // The width the Exclude pane opens with: the stored one, 500 when absent or 0.
    static double excludeWidth(const QVariant& stored);
    // Left and top edges stay; the height is the title and toolbar's plus the view's; the width the
    // view's, or the Exclude pane's remembered width unless cross-fading.
    static QRect frameForView(const QRect& window, int chromeHeight, const QSize& view, Pane pane,
                              double excludeWidth, bool crossFade);
    // A slow cross-fade, while Shift is held, lasts a second.
    static int crossFadeMilliseconds(bool shiftSlowsAnimation, bool shiftHeld);
};
