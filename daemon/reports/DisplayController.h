#pragma once

#include "DesktopNotifications.h"
#include "NoticeContent.h"

#include <QPoint>
#include <QRect>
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

    // The panel is null where no window can be shown: then the notice goes to the trace and the
    // notification out. A panel that fails is traced; the notice still goes out.
    void displayMessage(const QVariantMap& notice, NoticePanelView* panel);

    // The first two sub-lines always, empty where the notice has none; the third when present.
    static NoticeContent contentOf(const QVariantMap& notice);
    static DesktopNotifications::Notice desktopNoticeOf(const NoticeContent& content, uint replacesId);

    // Where the panel's top-left corner goes on a screen with the given available area: 20
    // points from its right edge and 40 from its top.
    static QPoint panelPosition(const QRect& available);

private:
    Notifier mNotifier;
    uint mNotificationId = 0;
};
