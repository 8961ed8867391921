#pragma once

class QAbstractScrollArea;

// Gives views the kit's parts where the windows are built: in place of the decoding-time class
// swap of window descriptions, a window asks for them explicitly, view by view.
class WidgetKitFactory {
public:
    // Gives the scroll view iTunesScroller bars, vertical and horizontal.
    static void installScrollers(QAbstractScrollArea* area);
};
