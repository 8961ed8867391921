#pragma once

#include "NorvaneSchedulerController.h"

#include <QMainWindow>

#include <optional>

class LogViewerWindow;
class QLabel;
class QSortFilterProxyModel;
class QToolBar;
class QWidget;
class ScheduleEditSheet;
class SchedulerTableModel;
class TSGradientSelectionTableView;

// The scheduler window: the table of schedule items, sortable by a column, the toolbar (Edit,
// Immediate, Refresh, Stop Transfer, Delete), the in-window notice, the edit sheet, and the
// controller's messages and questions as window-modal boxes (while it shows; the program shows
// them otherwise). It renders the controller and passes on the user's choices; what they do is
// decided there. The monitor and the application show it over a controller of their variant.
class SchedulerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SchedulerWindow(NorvaneSchedulerController& controller, QWidget* parent = nullptr);
    ~SchedulerWindow() override;

    NorvaneSchedulerController& controller() { return mController; }
    TSGradientSelectionTableView* table() const { return mTable; }
    QToolBar* toolbar() const { return mToolbar; }
    ScheduleEditSheet* editSheet() const { return mSheet; }
    QLabel* notice() const { return mNoticeText; }
    // The item of the selected row, wherever the sort put it.
    std::optional<NorvaneScheduleItem> selectedItem() const;
    // Where the window's frame is kept in the application's preferences.
    // Where the frame is kept in the preferences: the application keeps its own.
    static QString
    frameKey(NorvaneSchedulerController::Variant variant = NorvaneSchedulerController::Variant::Monitor);
    // The log viewer, made on first use, showing the file and brought to the front.
    void openLogViewerForFile(const QString& path);
    LogViewerWindow* logViewerWindow() const { return mLogViewer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void addToolbarItem(const char* identifier, const char* label, const char* image);
    void buildTable();
    void buildNotice();
    void connectController();
    void showSchedules();
    void showAlert(const QString& title, const QString& text);
    void showNotice(const QString& title, const QString& text);
    void ask(NorvaneSchedulerController::Question question, const QString& text, const QString& proceed,
             const QString& cancel, bool proceedIsDefault);
    void openSheet();
    void saveFrame() const;
    void restoreFrame();

    NorvaneSchedulerController& mController;
    QToolBar* mToolbar = nullptr;
    TSGradientSelectionTableView* mTable = nullptr;
    SchedulerTableModel* mModel = nullptr;
    QSortFilterProxyModel* mSorted = nullptr;
    QWidget* mNotice = nullptr;
    QLabel* mNoticeText = nullptr;
    ScheduleEditSheet* mSheet = nullptr;
    LogViewerWindow* mLogViewer = nullptr;
};
