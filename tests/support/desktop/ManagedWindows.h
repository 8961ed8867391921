#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <memory>

// The programs' windows as the window manager of a test's display sees them: their stacking
// order (_NET_CLIENT_LIST_STACKING), the active window (_NET_ACTIVE_WINDOW), their titles, the
// window each one is transient for, and their frames on the screen with the manager's borders.
// Windows are the programs' own (client) windows, as xdotool names them.
class ManagedWindows {
public:
    explicit ManagedWindows(const QString& display);
    ~ManagedWindows();
    ManagedWindows(const ManagedWindows&) = delete;
    ManagedWindows& operator=(const ManagedWindows&) = delete;

    bool connected() const;
    // Whether a window manager has announced itself on the root window.
    bool windowManagerRuns() const;
    QSize screenSize() const;

    // The managed windows from the bottom of the stack to its top.
    QList<xcb_window_t> stacking() const;
    // None (0) while no window is active.
    xcb_window_t activeWindow() const;
    // The first managed window with exactly this title; 0 when none.
    xcb_window_t windowTitled(const QString& title) const;
    QString title(xcb_window_t window) const;
    // The window it is transient for (WM_TRANSIENT_FOR); 0 when none.
    xcb_window_t transientFor(xcb_window_t window) const;
    // Where the window's own area is on the screen, and its frame: the area with the manager's
    // title bar and borders.
    QRect area(xcb_window_t window) const;
    QRect frame(xcb_window_t window) const;
    // Whether the first window is above the second in the stacking order.
    bool isAbove(xcb_window_t upper, xcb_window_t lower) const;
    // What the whole screen shows, the manager's frames included.
    QImage grab() const;

    static QString name(xcb_window_t window) { return QString::number(window); }
    static xcb_window_t fromName(const QString& name) { return xcb_window_t(name.toULong()); }

private:
    xcb_atom_t atom(const char* name) const;
    QList<quint32> cardinals(xcb_window_t window, const char* property, xcb_atom_t type) const;

    struct Closer {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Closer> mConnection;
    xcb_screen_t* mScreen = nullptr;
};
