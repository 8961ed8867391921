#pragma once

struct xcb_connection_t;

// Whether the session's windows can be translucent. A compositor blends a window's
// transparent pixels with what lies below; without one, those pixels show black, so the kit's
// frameless windows are painted opaque (and shaped by a mask) where none runs.
class WindowCompositing {
public:
    // Under Wayland always; under X11 while a compositing manager holds its selection on the
    // default screen; never on other platforms (offscreen, for instance).
    static bool isActive();
    // Whether the compositing-manager selection (_NET_WM_CM_S<screen>) of the X server has an
    // owner.
    static bool isActiveOn(xcb_connection_t* connection, int screen);
};
