/*
 * Asks an X server over xcb for the frames of its visible top-level windows and for the pixels of
 * a screen area. Each request waits for its reply, which the caller owns and must free; a missing
 * reply gives an empty result or skips that window.
 */
#include "XScreen.h"

#include <cstdlib>

// The mapped top-level windows of the display's screen, by their frames on it.
QList<QRect> mappedTopLevelFrames(xcb_connection_t* connection, xcb_window_t root) {
    QList<QRect> frames;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return frames;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
        // A window can vanish between the tree query and these two, which leaves their replies
        // null; free() accepts that.
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            frames.append(QRect(geometry->x, geometry->y, geometry->width, geometry->height));
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    return frames;
}

// What the screen shows in the rectangle, as a grab of the root window would.
QImage grabScreen(xcb_connection_t* connection, xcb_window_t root, const QRect& area) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    // The inner QImage only points into the reply's memory, so copy() has to come before the free.
    // The stride of width * 4 takes the pixels as 32 bits each, with no padding between rows.
    const QImage image =
        QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
            .copy();
    std::free(reply);
    return image;
}
