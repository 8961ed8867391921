#pragma once

#include <QString>

#include <optional>

class FailureNoticeView;
class NoticePanelView;
class ProgressWindowView;

// The daemon's windows as its controller sees them. The program hands the controller an object
// that makes them in the user's desktop session; without one, or without a screen, each is
// missing and the controller decides and records exactly as it does with them.
class DaemonWindows {
public:
    virtual ~DaemonWindows() = default;

    // Each window is made on first use and then kept; null where none can be shown.
    virtual ProgressWindowView* progressWindow() = 0;
    virtual FailureNoticeView* failureNotice() = 0;
    virtual NoticePanelView* noticePanel() = 0;

    // The list of the session logs in the folder, in front; nothing where it cannot be shown.
    virtual void showSessionLogs(const QString& folder) = 0;
    // The title the progress window's boxes show for the run.
    virtual void setGlobalTitle(const QString& title) = 0;

    // Asks the user a yes-or-no question and waits for the answer; none where nobody can be asked.
    virtual std::optional<bool> confirm(const QString& title, const QString& text,
                                        const QString& question) = 0;
};
