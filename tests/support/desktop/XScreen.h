#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

// What an X display's screen shows, seen from outside the programs that draw on it: the frames
// of its mapped top-level windows and a grab of the root window.
QList<QRect> mappedTopLevelFrames(xcb_connection_t* connection, xcb_window_t root);
QImage grabScreen(xcb_connection_t* connection, xcb_window_t root, const QRect& area);
