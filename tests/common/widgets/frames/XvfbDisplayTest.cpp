/*
 * Starts an X server of its own, talks to it directly over XCB, and checks that the server's
 * process ends with the display object. The inner block sets that lifetime: the connection is
 * closed first, then the display is destroyed, and only then is the process looked for.
 */
#include "XvfbDisplay.h"

#include "QtPrinters.h"
#include "WindowCompositing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

TEST(XvfbDisplayTest, ServesOneScreenWithoutACompositorUntilItIsStopped) {
    pid_t pid = -1;
    {
        XvfbDisplay display;
        ASSERT_TRUE(display.started());
        pid = display.pid();
        int screenNumber = -1;
        xcb_connection_t* connection = xcb_connect(display.display().toLatin1().constData(), &screenNumber);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        EXPECT_EQ(xcb_setup_roots_length(xcb_get_setup(connection)), 1);
        EXPECT_EQ(screen->width_in_pixels, 1440);
        EXPECT_EQ(screen->height_in_pixels, 900);
        EXPECT_FALSE(WindowCompositing::isActiveOn(connection, screenNumber));

        // A compositor announces itself by owning the selection; this test plays one.
        const xcb_window_t window = xcb_generate_id(connection);
        // A selection needs a window as its owner; this one is never mapped.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // The name ends in the screen's number, so screen 0 gives _NET_WM_CM_S0.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        ASSERT_NE(atom, nullptr);
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(connection);
        EXPECT_TRUE(WindowCompositing::isActiveOn(connection, screenNumber));
        xcb_disconnect(connection);
    }
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still counts as existing, so this also needs the server to be reaped.
    EXPECT_NE(::kill(pid, 0), 0);
}

} // namespace
