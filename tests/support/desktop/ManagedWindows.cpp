/*
 * Reads window state over an xcb connection of its own, with a fresh round trip for each property
 * or geometry asked for. Most answers come from cardinals(), which reads 32-bit lists from the
 * root window or a client and gives an empty list on failure; callers turn that into 0 or false.
 * Since nothing is cached, two calls may see different moments.
 */
#include "ManagedWindows.h"

#include "XScreen.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Owns a reply that xcb allocated with malloc; a null reply is fine to free. It must not be
// copied, as both copies would free the same memory.
template <typename Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

} // namespace

ManagedWindows::ManagedWindows(const QString& display) {
    int screenNumber = 0;
    mConnection.reset(xcb_connect(display.toLatin1().constData(), &screenNumber));
    // xcb_connect() returns an object even on failure, so the error has to be asked for. mScreen
    // then stays null, which is what connected() tests.
    if (xcb_connection_has_error(mConnection.get()))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(mConnection.get()));
    // A display such as ":5.1" names screen 1, so the iterator moves on once from screen 0.
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    // This points into the connection's setup data and is valid only as long as mConnection is
    // open.
    mScreen = screens.data;
}

ManagedWindows::~ManagedWindows() = default;

bool ManagedWindows::connected() const {
    return mScreen != nullptr;
}

// The 0 lets the server create an unknown atom, so XCB_ATOM_NONE means that the request itself
// failed.
xcb_atom_t ManagedWindows::atom(const char* name) const {
    const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        mConnection.get(), xcb_intern_atom(mConnection.get(), 0, uint16_t(std::strlen(name)), name),
        nullptr)};
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<quint32> ManagedWindows::cardinals(xcb_window_t window, const char* property, xcb_atom_t type) const {
    QList<quint32> values;
    if (!connected())
        return values;
    const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        mConnection.get(), xcb_get_property(mConnection.get(), 0, window, atom(property), type, 0, 4096),
        nullptr)};
    // A property that is not set comes back with format 0 and so ends here as an empty list.
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.reply));
    // The length is in bytes: 12 bytes are 3 values.
    const int count = xcb_get_property_value_length(reply.reply) / 4;
    for (int index = 0; index < count; ++index)
        values.append(data[index]);
    return values;
}

bool ManagedWindows::windowManagerRuns() const {
    return connected() && !cardinals(mScreen->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
}

QSize ManagedWindows::screenSize() const {
    return connected() ? QSize(mScreen->width_in_pixels, mScreen->height_in_pixels) : QSize();
}

QList<xcb_window_t> ManagedWindows::stacking() const {
    QList<xcb_window_t> windows;
    if (connected())
        for (const quint32 window : cardinals(mScreen->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW))
            windows.append(window);
    return windows;
}

xcb_window_t ManagedWindows::activeWindow() const {
    if (!connected())
        return 0;
    return cardinals(mScreen->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0, 0);
}

QString ManagedWindows::title(xcb_window_t window) const {
    // The UTF-8 title is preferred; WM_NAME is read when the first is missing or empty.
    for (const auto& [property, type] : {std::pair{"_NET_WM_NAME", atom("UTF8_STRING")},
                                         std::pair{"WM_NAME", xcb_atom_t(XCB_ATOM_STRING)}}) {
        const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            mConnection.get(), xcb_get_property(mConnection.get(), 0, window, atom(property), type, 0, 1024),
            nullptr)};
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply.reply) > 0)
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.reply)),
                                     xcb_get_property_value_length(reply.reply));
    }
    return {};
}

// The search runs from the bottom of the stack, so of two windows with the same title the lower
// one is returned.
xcb_window_t ManagedWindows::windowTitled(const QString& wanted) const {
    for (const xcb_window_t window : stacking())
        if (title(window) == wanted)
            return window;
    return 0;
}

xcb_window_t ManagedWindows::transientFor(xcb_window_t window) const {
    return cardinals(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).value(0, 0);
}

QRect ManagedWindows::area(xcb_window_t window) const {
    if (!connected())
        return {};
    const Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(mConnection.get(), xcb_get_geometry(mConnection.get(), window), nullptr)};
    // A window's geometry is relative to its parent, which may be the manager's frame, so its
    // origin is translated to the root window for a screen position.
    const Freed<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
        mConnection.get(), xcb_translate_coordinates(mConnection.get(), window, mScreen->root, 0, 0),
        nullptr)};
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QRect ManagedWindows::frame(xcb_window_t window) const {
    const QRect own = area(window);
    if (own.isNull())
        return {};
    // Left, right, top and bottom borders the manager drew around the window.
    const QList<quint32> extents = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    // An area of 400x300 at (100, 130) with extents 2, 2, 24, 3 gives a frame of 404x327 at (98,
    // 106). Missing extents count as 0, so the frame is then the area itself.
    return own.adjusted(-int(extents.value(0)), -int(extents.value(2)), int(extents.value(1)),
                        int(extents.value(3)));
}

// Both positions come from one reading of the stack. A window not listed makes the answer false
// whichever way round it is asked.
bool ManagedWindows::isAbove(xcb_window_t upper, xcb_window_t lower) const {
    const QList<xcb_window_t> order = stacking();
    const qsizetype upperAt = order.indexOf(upper);
    const qsizetype lowerAt = order.indexOf(lower);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

QImage ManagedWindows::grab() const {
    return connected() ? grabScreen(mConnection.get(), mScreen->root, QRect(QPoint(0, 0), screenSize()))
                       : QImage();
}
