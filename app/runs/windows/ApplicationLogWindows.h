#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class LogViewerWindow;
class SessionLogWindow;

// The application's log windows: the session-log window over the session-logs folder, and the
// running logs the Logs menu opens in the desktop's program for them (xdg-open), or in the
// built-in viewer when the desktop has none. They belong to a session and close with it.
class ApplicationLogWindows : public QObject {
    Q_OBJECT
public:
    // The desktop's opener of a file; true when it took the file.
    using Opener = std::function<bool(const QUrl&)>;

    explicit ApplicationLogWindows(QObject* parent = nullptr);
    ~ApplicationLogWindows() override;

    // Replaces the desktop's opener (QDesktopServices::openUrl), for the logs of both kinds.
    void setOpener(Opener opener);

    // The window over the folder, made anew when the folder is another account's.
    void showSessionLogs(const QString& folder);
    void openLogFile(const QString& path);
    void closeAll();

    SessionLogWindow* sessionLogWindow() const { return mSessionLogs.get(); }
    // None until a running log went to it.
    LogViewerWindow* logViewer() const { return mViewer.get(); }

private:
    Opener mOpener;
    QString mFolder;
    std::unique_ptr<SessionLogWindow> mSessionLogs;
    std::unique_ptr<LogViewerWindow> mViewer;
};
