/*
 * Answers from the platform name where that is enough, and asks the X server only under xcb, in
 * two round trips: one for the selection's atom, one for its owner.
 */
#include "WindowCompositing.h"

#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>

bool WindowCompositing::isActive() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return false;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY, so ":0.1" asks about screen 1; host is allocated only
    // when parsing succeeds.
    if (xcb_parse_display(nullptr, &host, &display, &screen) != 0)
        std::free(host);
    return isActiveOn(x11->connection(), screen);
}

// A failed request gives a null reply, which counts as no compositor. Replies belong to the
// caller, hence the frees.
bool WindowCompositing::isActiveOn(xcb_connection_t* connection, int screen) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (atom == nullptr)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    const bool active = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return active;
}
