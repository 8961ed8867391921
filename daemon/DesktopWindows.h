#pragma once

#include "DaemonWindows.h"

#include <memory>

class BackupFailureWindow;
class BackupProgressWindow;
class NoticePanelDisplay;
class NorvaneDaemonController;

// The daemon's windows in the user's desktop session, handed to its controller by the program:
// each is made on first use, once the session has a screen, and the user's answers in it go to
// the controller's actions.
class DesktopWindows : public DaemonWindows {
public:
    explicit DesktopWindows(NorvaneDaemonController& controller);
    ~DesktopWindows() override;

    ProgressWindowView* progressWindow() override;
    FailureNoticeView* failureNotice() override;
    NoticePanelView* noticePanel() override;
    std::optional<bool> confirm(const QString& title, const QString& text, const QString& question) override;

    // The windows made so far; null before their first use.
    BackupProgressWindow* backupProgressWindow() const { return mProgressWindow.get(); }
    BackupFailureWindow* backupFailureWindow() const { return mFailureWindow.get(); }
    NoticePanelDisplay* noticePanelDisplay() const { return mNoticePanel.get(); }

    // Widgets need a QApplication, and a screen to be placed on: a daemon started before the
    // user's display, or without one, has neither.
    static bool canShowWindows();

private:
    NorvaneDaemonController& mController;
    std::unique_ptr<BackupProgressWindow> mProgressWindow;
    std::unique_ptr<BackupFailureWindow> mFailureWindow;
    std::unique_ptr<NoticePanelDisplay> mNoticePanel;
};
