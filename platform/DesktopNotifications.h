#pragma once

#include <QString>

// Shows a desktop notification through the notification server of the user's session
// (org.freedesktop.Notifications on the session bus). The daemon's notice panel calls it when a
// backup ends; a desktop without a notification server simply shows nothing.
//
// The call never holds the caller for longer than replyTimeoutMs in all: it blocks the calling
// thread without running an event loop, so a timer slot may call it. The texts are shown as plain
// text: on a server that interprets markup in the body, "&", "<" and ">" are escaped first, so a
// file or account name can neither be mangled nor inject markup or links.
class DesktopNotifications {
public:
    struct Notice {
        QString appName;
        QString summary;
        QString body;
        // An icon name of the theme or a "file://" URI; empty for none.
        QString appIcon;
        // Milliseconds; -1 leaves it to the server, 0 keeps the notification until dismissed.
        int expireTimeout = -1;
        // The id of a notification shown before, to update it in place; 0 for a new one.
        uint replacesId = 0;
    };

    static constexpr int replyTimeoutMs = 1000;

    // The id the server gave the notification; 0 when no server answered in time or it refused.
    static uint notify(const Notice& notice);
};
