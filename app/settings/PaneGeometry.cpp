/*
 * Keeps the window's size table as constant switches over the pane, and derives a frame from the
 * current window, the view and the pane. Nothing is stored between calls, so equal arguments give
 * equal results.
 */
#include "PaneGeometry.h"

QString PaneGeometry::identifier(Pane pane) {
    switch (pane) {
    case Pane::General:
        return QStringLiteral("General");
    case Pane::OrkaGeneral:
        return QStringLiteral("General ");
    case Pane::AutoPause:
        return QStringLiteral("Auto-Pause");
    case Pane::Exclude:
        return QStringLiteral("Exclude");
    }
    return {};
}

QSize PaneGeometry::minimumSize(Pane pane, bool norvaneBrand) {
    switch (pane) {
    case Pane::Exclude:
        return {508, 555};
    case Pane::General:
        return {500, 475};
    case Pane::OrkaGeneral:
        return norvaneBrand ? QSize(516, 467) : QSize(515, 422);
    case Pane::AutoPause:
        return {500, 436};
    }
    return {};
}

QSize PaneGeometry::maximumSize(Pane pane, bool norvaneBrand) {
    switch (pane) {
    // Exclude alone may grow in width; its height is pinned at 555, the same as its minimum.
    case Pane::Exclude:
        return {10000, 555};
    case Pane::General:
        return {500, 480};
    case Pane::OrkaGeneral:
    case Pane::AutoPause:
        return minimumSize(pane, norvaneBrand);
    }
    return {};
}

// A width wider than the pane may grow is one the window could never have had: a damaged value,
// which would also overflow when rounded to pixels.
double PaneGeometry::excludeWidth(const QVariant& stored) {
    const double width = stored.toDouble();
    // Written as a negated comparison so that NaN fails too, along with absent, non-numeric, zero
    // and negative values.
    if (!(width > 0) || width > maximumSize(Pane::Exclude, true).width())
        return 500.0;
    return width;
}

QRect PaneGeometry::frameForView(const QRect& window, int chromeHeight, const QSize& view, Pane pane,
                                 double excludeWidth, bool crossFade) {
    // An Exclude view 531 high under 78 of chrome, with a remembered width of 620.4, gives 620 by
    // 609; while cross-fading, the view's own width is used.
    const int width = pane == Pane::Exclude && !crossFade ? qRound(excludeWidth) : view.width();
    return {window.topLeft(), QSize(width, chromeHeight + view.height())};
}

int PaneGeometry::crossFadeMilliseconds(bool shiftSlowsAnimation, bool shiftHeld) {
    return shiftSlowsAnimation && shiftHeld ? 1000 : 100;
}
