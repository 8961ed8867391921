#pragma once

#include <QDialog>

class DayControl;
class DayOfMonthPopUp;
class NorvaneSchedulerController;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// The schedule edit sheet: a window-modal dialog over the scheduler window that renders the
// controller's EditSheetState and reports each click to it; the update button saves through the
// controller, which keeps the sheet open while the input or the archive refuses.
class ScheduleEditSheet : public QDialog {
    Q_OBJECT
public:
    ScheduleEditSheet(NorvaneSchedulerController& controller, QWidget* parent);

    // Shows the state as it is now.
    void render();

    DayControl* dayControl() const { return mDayControl; }
    DayOfMonthPopUp* dayOfMonth() const { return mDayOfMonth; }
    QCheckBox* kindRow(int row) const;
    QPushButton* updateButton() const { return mUpdateButton; }

private:
    void build();
    void buildKindRows();
    void buildNotifications();
    void connectControls();
    void connectNotifications();
    void cutoffSwitched(bool on);

    NorvaneSchedulerController& mController;
    QCheckBox* mRows[5] = {};
    DayControl* mDayControl = nullptr;
    DayOfMonthPopUp* mDayOfMonth = nullptr;
    QDateTimeEdit* mScheduleTime = nullptr;
    QCheckBox* mCutoff = nullptr;
    QTimeEdit* mCutoffTime = nullptr;
    QCheckBox* mDesktopNotification = nullptr;
    QCheckBox* mStartMissed = nullptr;
    QCheckBox* mEmailNotification = nullptr;
    QLineEdit* mEmailIds = nullptr;
    QCheckBox* mSendLogExtract = nullptr;
    QCheckBox* mNotifyOnFailure = nullptr;
    QCheckBox* mNotifyAlways = nullptr;
    QPushButton* mUpdateButton = nullptr;
    QPushButton* mCancelButton = nullptr;
};
