#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class FailureNoticeView;

// What the failure notice needs of the daemon: its file paths and brand, whether a user is at
// the console, the desktop notification that stands in for the window, the notice window and the
// logs' list, and the proxy the error report goes through. Main thread.
class FailureNoticeHost {
public:
    virtual ~FailureNoticeHost() = default;

    virtual QString pathForApplicationFile(unsigned index,
                                           const std::optional<QString>& account = std::nullopt) const = 0;
    virtual bool isNorvaneApplication() const = 0;
    virtual QString applicationName() const = 0;
    virtual bool isConsoleUserNameNIL() const = 0;
    virtual QVariantMap notificationInfoForMessage(const QString& message) const = 0;
    virtual void showDesktopNotification(const QVariantMap& notice) = 0;
    // The notice's window; null without windows or a desktop session.
    virtual FailureNoticeView* failureNoticeView() = 0;
    virtual void showSessionLogs(const QString& folder) = 0;
    virtual bool isProxyEnabledPassword(QString* user, QString* password) const = 0;
};
