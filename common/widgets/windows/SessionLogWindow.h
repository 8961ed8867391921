#pragma once

#include <QWidget>

class LogViewerWindow;
class QAction;
class QMenu;
class SessionLogList;
class TSGradientSelectionTableView;

// The session-log list window the daemon, the monitor and the application show: the logs of
// one folder with their operation and start, latest first. Double-click opens a log; the
// context menu views or deletes the selected logs and is enabled only while logs are
// selected. Logs the desktop cannot open show in the built-in viewer; a log that vanished
// since the list was read is named in a message and the list is read again.
class SessionLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit SessionLogWindow(const QString& folder, QWidget* parent = nullptr);

    SessionLogList* sessionLogList() const { return mList; }
    TSGradientSelectionTableView* tableView() const { return mTable; }
    QMenu* tableMenu() const { return mMenu; }
    QAction* viewAction() const { return mView; }
    QAction* deleteAction() const { return mDelete; }
    // None until a log has been shown in it.
    LogViewerWindow* logViewer() const { return mViewer; }

    // Reads the list again, selects its first log and brings the window to the front, centred.
    void showSessionLogs();
    void openSelectedSessionLogs();
    void deleteSelectedSessionLogs();

private:
    QList<int> selectedRows() const;
    void validateMenuItems();
    void openLogViewerForFile(const QString& path);
    void tellMissing(const QString& fileName);

    SessionLogList* mList;
    TSGradientSelectionTableView* mTable;
    QMenu* mMenu;
    QAction* mView;
    QAction* mDelete;
    LogViewerWindow* mViewer = nullptr;
};
