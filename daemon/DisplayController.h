#pragma once

#include "DesktopNotifications.h"
#include "NoticeContent.h"

#include <QVariantMap>

#include <functional>

class NoticePanelView;

// The daemon's notices at the end of a scheduled job. displayMessage() shows the notice
// dictionary (keys "Title", "Message", "Subtitle1" to "Subtitle3", "UsedQuota") twice: as a
// desktop notification, which reaches the user on any desktop with a notification server, and
// on the notice panel, which carries the quota bar and the upgrade and log buttons, where the
// user's session has a screen for it. Each notice replaces the one before, in both places.
// Nothing here ends the daemon or throws.
class DisplayController {
public:
    // Sends a desktop notification; answers the id the server gave it, 0 when none did.
    using Notifier = std::function<uint(const DesktopNotifications::Notice&)>;

    // How long a notice stays up.
    static constexpr int closeAfterMs = 120 * 1000;

    DisplayController();
    explicit DisplayController(Notifier notifier);

    // The panel is null where no window can be shown: then only the notification goes out.
    void displayMessage(const QVariantMap& notice, NoticePanelView* panel);

    static NoticeContent contentOf(const QVariantMap& notice);
    static DesktopNotifications::Notice desktopNoticeOf(const NoticeContent& content, uint replacesId);

private:
    Notifier mNotifier;
    uint mNotificationId = 0;
};
