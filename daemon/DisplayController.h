#pragma once

#include "DesktopNotifications.h"
#include "NoticePanel.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVariantMap>

#include <functional>

// The daemon's notices at the end of a scheduled job. displayMessage() shows the notice
// dictionary (keys "Title", "Message", "Subtitle1" to "Subtitle3", "UsedQuota") twice: as a
// desktop notification, which reaches the user on any desktop with a notification server, and
// as the notice panel at the top right of the primary screen, which carries the quota bar and
// the upgrade and log buttons. Each notice replaces the one before, in both places; the panel
// closes by itself after two minutes.
//
// The daemon runs in the user's session, but it may start before the session has a screen:
// then only the desktop notification is sent. Nothing here ends the daemon or throws.
class DisplayController : public QObject {
    Q_OBJECT
public:
    // Sends a desktop notification; answers the id the server gave it, 0 when none did.
    using Notifier = std::function<uint(const DesktopNotifications::Notice&)>;

    static constexpr int panelLeftOfRightEdge = 448;
    static constexpr int panelBottomBelowTop = 304;
    static constexpr int closeAfterMs = 120 * 1000;

    explicit DisplayController(QObject* parent = nullptr);
    explicit DisplayController(Notifier notifier, QObject* parent = nullptr);
    ~DisplayController() override;

    void displayMessage(const QVariantMap& notice);

    // The panel on screen; null when none is.
    NoticePanel* panel() const { return mPanel.data(); }
    const QTimer& closeTimer() const { return mCloseTimer; }

    static NoticePanel::Content contentOf(const QVariantMap& notice);
    // Where the panel's top-left corner goes on a screen with the given available area: its
    // bottom-left corner lies panelLeftOfRightEdge left of the right edge and
    // panelBottomBelowTop below the top.
    static QPoint panelPosition(const QRect& available);
    static DesktopNotifications::Notice desktopNoticeOf(const NoticePanel::Content& content, uint replacesId);

signals:
    // The user asked to upgrade the account from the panel.
    void upgradeAccount();

public slots:
    // Opens the folder of the session logs in the user's file manager.
    void didClickViewLogs();
    void closePanel();

private:
    static bool canShowWindows();
    void showPanel(const NoticePanel::Content& content);

    Notifier mNotifier;
    QPointer<NoticePanel> mPanel;
    QTimer mCloseTimer;
    uint mNotificationId = 0;
};
