#pragma once

#include "DaemonWindows.h"

#include <memory>

class BackupFailureWindow;
class BackupProgressWindow;
class NoticePanelDisplay;
class NorvaneDaemonController;
class SessionLogWindow;

// The daemon's windows in the user's desktop session, handed to its controller by the program:
// each is made on first use, once the session has a screen, and the user's answers in it go to
// the controller's actions.
class DesktopWindows : public DaemonWindows {
public:
    // Without a display (on the offscreen platform) the daemon shows no notice panel: its notices
    // go to the trace and to the desktop notification.
    enum class Display { Present, Missing };

    explicit DesktopWindows(NorvaneDaemonController& controller, Display display = Display::Present);
    ~DesktopWindows() override;

    ProgressWindowView* progressWindow() override;
    FailureNoticeView* failureNotice() override;
    NoticePanelView* noticePanel() override;
    void showSessionLogs(const QString& folder) override;
    void setGlobalTitle(const QString& title) override;
    std::optional<bool> confirm(const QString& title, const QString& text, const QString& question) override;

    // The windows made so far; null before their first use.
    BackupProgressWindow* backupProgressWindow() const { return mProgressWindow.get(); }
    BackupFailureWindow* backupFailureWindow() const { return mFailureWindow.get(); }
    NoticePanelDisplay* noticePanelDisplay() const { return mNoticePanel.get(); }
    SessionLogWindow* sessionLogWindow() const { return mSessionLogWindow.get(); }

    // Widgets need a QApplication, and a screen to be placed on: a daemon started before the
    // user's display, or without one, has neither.
    static bool canShowWindows();

private:
    NorvaneDaemonController& mController;
    const Display mDisplay;
    std::unique_ptr<BackupProgressWindow> mProgressWindow;
    std::unique_ptr<BackupFailureWindow> mFailureWindow;
    std::unique_ptr<NoticePanelDisplay> mNoticePanel;
    std::unique_ptr<SessionLogWindow> mSessionLogWindow;
};
