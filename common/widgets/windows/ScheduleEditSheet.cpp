/*
 * Keeps no schedule data of its own: the controller's EditSheetState holds it, and the controls
 * only mirror it. A click goes to the state first, then render reads checks, values and enabled
 * flags back into the controls, so a click can change or disable other controls. Typed text and
 * times go to the state without a render. Update and Cancel go to the controller. Since render
 * also writes to controls whose change signals feed the state, it blocks those signals while it
 * does.
 */
#include "ScheduleEditSheet.h"

#include "Clock.h"
#include "DateFormat.h"
#include "DayControl.h"
#include "DayOfMonthPopUp.h"
#include "NorvaneSchedulerController.h"
#include "TSLocalizedString.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

using Row = NextRunRules::Row;
// Row values serve as indexes into mRows, which has five slots for these four rows, so a slot
// without a box stays null and loops must go through this list.
constexpr Row kRows[] = {Row::FirstRow, Row::HourlyRow, Row::OnceRow, Row::MonthlyRow};

QDateTime localNow() {
    return Clock::now().toLocalTime();
}

// Shows a state without announcing it: setChecked would otherwise emit toggled as if the box had
// been switched.
void showBox(QCheckBox* box, bool checked, bool enabled) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
    box->setEnabled(enabled);
}

} // namespace

// The order matters: the connect methods need the controls build creates, and render comes last to
// show the state before the first click. The controller is held by reference and must outlive the
// sheet.
ScheduleEditSheet::ScheduleEditSheet(NorvaneSchedulerController& controller, QWidget* parent)
    : QDialog(parent), mController(controller) {
    setObjectName("schedulerEditWindow");
    setWindowTitle("Edit Schedule");
    setWindowModality(Qt::WindowModal);
    build();
    connectControls();
    connectNotifications();
    render();
}

// Gives null for a number outside 0 to 4 and also for a slot that has no box, so callers have to
// check the result.
QCheckBox* ScheduleEditSheet::kindRow(int row) const {
    return row >= 0 && row < 5 ? mRows[row] : nullptr;
}

void ScheduleEditSheet::buildKindRows() {
    auto* kinds = new QFormLayout();
    mRows[Row::FirstRow] = new QCheckBox(EditSheetState::kDailyTitle, this);
    mRows[Row::HourlyRow] = new QCheckBox("Hourly Schedule", this);
    mRows[Row::OnceRow] = new QCheckBox("Once", this);
    mRows[Row::MonthlyRow] = new QCheckBox("Monthly Schedule", this);
    mDayControl = new DayControl(this);
    mDayOfMonth = new DayOfMonthPopUp(this);
    mScheduleTime = new QDateTimeEdit(this);
    // Only the time is shown, but the field keeps the date it was given, and the state receives
    // both: 14:30 on 5 March reads "02:30:00 PM" and comes back with 5 March.
    mScheduleTime->setDisplayFormat("hh:mm:ss AP");
    kinds->addRow(mRows[Row::FirstRow]);
    kinds->addRow(mDayControl);
    kinds->addRow(mRows[Row::HourlyRow]);
    kinds->addRow(mRows[Row::OnceRow]);
    auto* monthly = new QHBoxLayout();
    monthly->addWidget(mRows[Row::MonthlyRow]);
    monthly->addWidget(mDayOfMonth);
    kinds->addRow(monthly);
    kinds->addRow("Time:", mScheduleTime);
    // The cast relies on build having installed its QVBoxLayout before calling this.
    static_cast<QVBoxLayout*>(layout())->addLayout(kinds);
}

void ScheduleEditSheet::buildNotifications() {
    auto* options = new QFormLayout();
    mCutoff = new QCheckBox("Enable cut-off time", this);
    mCutoff->setObjectName("cutoff");
    mCutoffTime = new QTimeEdit(this);
    mCutoffTime->setDisplayFormat("hh:mm:ss AP");
    options->addRow(mCutoff, mCutoffTime);
    mEmailNotification = new QCheckBox("E-mail notification to", this);
    mEmailNotification->setObjectName("emailNotification");
    mEmailIds = new QLineEdit(this);
    mEmailIds->setObjectName("emailIds");
    options->addRow(mEmailNotification, mEmailIds);
    mSendLogExtract = new QCheckBox("Send log extract", this);
    mNotifyOnFailure = new QCheckBox("Notify on failure", this);
    mNotifyAlways = new QCheckBox("Notify always", this);
    options->addRow(mNotifyAlways);
    options->addRow(mNotifyOnFailure);
    options->addRow(mSendLogExtract);
    mDesktopNotification = new QCheckBox("Desktop notification", this);
    mStartMissed = new QCheckBox("Start missed scheduled backups", this);
    options->addRow(mDesktopNotification);
    options->addRow(mStartMissed);
    static_cast<QVBoxLayout*>(layout())->addLayout(options);
}

// The column layout is created first because both build methods fetch it through layout(); their
// call order is also the order on screen, with the buttons last.
void ScheduleEditSheet::build() {
    auto* column = new QVBoxLayout(this);
    buildKindRows();
    buildNotifications();
    auto* buttons = new QHBoxLayout();
    mCancelButton = new QPushButton("Cancel", this);
    mUpdateButton = new QPushButton("Update", this);
    mUpdateButton->setObjectName("Update");
    mUpdateButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mUpdateButton);
    column->addLayout(buttons);
}

// The handlers keep a reference to the controller's EditSheetState, so sheet() must keep returning
// the same living object as long as this dialog exists.
void ScheduleEditSheet::connectControls() {
    EditSheetState& sheet = mController.sheet();
    for (const Row row : kRows) {
        // clicked comes only from a click, not from setChecked. The box has already switched
        // itself by then, and render puts it back if the state decided otherwise.
        connect(mRows[row], &QCheckBox::clicked, this, [this, &sheet, row](bool on) {
            sheet.updateScheduleTimeSettings(row, on, localNow());
            render();
        });
    }
    connect(mDayControl, &DayControl::stateDidChange, this, [this, &sheet] {
        sheet.stateDidChange(mDayControl->days());
        render();
    });
    connect(mDayOfMonth, &DayOfMonthPopUp::popupWillPop, this, [this, &sheet] {
        sheet.popupButtonWillPop();
        render();
    });
    // activated is sent only when the user picks an entry, so selectDay in render does not come
    // back here.
    connect(mDayOfMonth, &QComboBox::activated, this, [this, &sheet] {
        sheet.setDayOfMonth(mDayOfMonth->selectedDay());
        render();
    });
    // No render follows, as it would write the value back into the field while the user is still
    // typing. The signal also fires for changes made in code, which is why render blocks it.
    connect(mScheduleTime, &QDateTimeEdit::dateTimeChanged, this,
            [&sheet](const QDateTime& time) { sheet.setPicker(time); });
    connect(mUpdateButton, &QPushButton::clicked, this, [this] { mController.updateSchedulerEditWindow(); });
    connect(mCancelButton, &QPushButton::clicked, this, [this] { mController.cancelSchedulerEditWindow(); });
    // Escape and the window's close button end here without passing the Cancel button. The check
    // keeps a rejection that comes after the controller has ended the edit from cancelling a
    // second time.
    connect(this, &QDialog::rejected, this, [this] {
        if (mController.isEditingSchedule())
            mController.cancelSchedulerEditWindow();
    });
}

void ScheduleEditSheet::connectNotifications() {
    EditSheetState& sheet = mController.sheet();
    const auto onClick = [this](QCheckBox* box, auto&& change) {
        // change is copied into the handler, because the helper's argument is gone by the time a
        // click arrives.
        connect(box, &QCheckBox::clicked, this, [this, change](bool on) {
            change(on);
            render();
        });
    };
    onClick(mEmailNotification, [&sheet](bool on) { sheet.setEmailNotification(on); });
    onClick(mNotifyOnFailure, [&sheet](bool on) { sheet.setNotifyOnFailure(on); });
    onClick(mNotifyAlways, [&sheet](bool on) { sheet.setNotifyAlways(on); });
    onClick(mSendLogExtract, [&sheet](bool on) { sheet.setSendLogExtract(on); });
    onClick(mDesktopNotification, [&sheet](bool on) { sheet.setDesktopNotification(on); });
    onClick(mStartMissed, [&sheet](bool on) { sheet.setStartMissedSchedule(on); });
    onClick(mCutoff, [this](bool on) { cutoffSwitched(on); });
    // textEdited reports only the user's typing, not setText, so render can fill this field
    // without a signal blocker.
    connect(mEmailIds, &QLineEdit::textEdited, this,
            [&sheet](const QString& text) { sheet.setEmailIds(text); });
    // The field holds only a time, so today's local date is added: 23:15 entered on 4 May becomes
    // 4 May, 23:15. The switch is passed back as it was, so editing the time does not turn the
    // cut-off on or off.
    connect(mCutoffTime, &QTimeEdit::timeChanged, this, [&sheet](const QTime& time) {
        sheet.setCutoff(sheet.cutoffEnabled(), QDateTime(localNow().date(), time));
    });
}

// Switching on takes effect at once with the time the state already holds, and the question
// afterwards can only undo it. Switching off sets the time back to now and asks nothing.
void ScheduleEditSheet::cutoffSwitched(bool on) {
    EditSheetState& sheet = mController.sheet();
    sheet.setCutoff(on, on ? sheet.cutoffTime() : localNow());
    if (!on)
        return;
    const QString time = DateFormat::format(sheet.cutoffTime(), "%I:%M:%S %p");
    auto* question = new QMessageBox(QMessageBox::Warning, TSLocalizedString("ApplicationName"),
                                     QString("You have set '%1' as the cut-off time for the scheduled backup "
                                             "operation. This may terminate the "
                                             "scheduled job before it completes.\n\n")
                                         .arg(time),
                                     QMessageBox::NoButton, this);
    // open returns immediately, so the box cannot live on the stack; it frees itself once closed.
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName("cutoffQuestion");
    QPushButton* no = question->addButton("No", QMessageBox::RejectRole);
    question->addButton("Yes", QMessageBox::AcceptRole);
    // Enter picks No. Escape does too, as No is the only button with the reject role.
    question->setDefaultButton(no);
    // Yes needs no action, since the cut-off is already set. No comes long after the click's own
    // render has run, so the controls have to be rendered again here.
    connect(question, &QMessageBox::finished, this, [this, question, no] {
        if (question->clickedButton() == no) {
            mController.sheet().setCutoff(false, localNow());
            render();
        }
    });
    question->open();
}

// Writes the whole state to the controls each time instead of tracking what changed, so it can be
// called at any moment and repeated without harm.
void ScheduleEditSheet::render() {
    const EditSheetState& sheet = mController.sheet();
    const EditSheetState::Enabled enabled = sheet.enabled();
    for (const Row row : kRows)
        showBox(mRows[row], sheet.isRowOn(row), true);
    mRows[Row::FirstRow]->setText(sheet.firstRowTitle());
    mDayControl->setDays(sheet.days());
    {
        const QSignalBlocker blocker(mDayOfMonth);
        mDayOfMonth->selectDay(sheet.dayOfMonth());
        mDayOfMonth->setEnabled(enabled.dayOfMonth);
    }
    {
        // Without the blocker, setDateTime would emit dateTimeChanged and feed the shown value
        // back to setPicker as if the user had entered it.
        const QSignalBlocker blocker(mScheduleTime);
        // Times are converted for display: 13:00 UTC shows as "03:00:00 PM" in a zone two hours
        // ahead.
        mScheduleTime->setDateTime(sheet.item().scheduleTime().toLocalTime());
        mScheduleTime->setEnabled(enabled.timeField);
    }
    showBox(mCutoff, sheet.cutoffEnabled(), enabled.cutoff);
    {
        // timeChanged would otherwise call setCutoff and replace the stored date with today's.
        const QSignalBlocker blocker(mCutoffTime);
        mCutoffTime->setTime(sheet.cutoffTime().toLocalTime().time());
        mCutoffTime->setEnabled(enabled.cutoffTime);
    }
    showBox(mDesktopNotification, sheet.desktopNotification(), enabled.desktopNotification);
    showBox(mStartMissed, sheet.startMissedSchedule(), enabled.desktopNotification);
    showBox(mEmailNotification, sheet.emailNotification(), enabled.emailNotification);
    // setText moves the text cursor to the end and drops the undo history, so it is skipped when
    // the field already shows the state's text.
    if (mEmailIds->text() != sheet.emailIds())
        mEmailIds->setText(sheet.emailIds());
    mEmailIds->setEnabled(enabled.emailAddresses);
    showBox(mSendLogExtract, sheet.sendLogExtract(), enabled.emailOptions);
    showBox(mNotifyOnFailure, sheet.notifyOnFailure(), enabled.emailOptions);
    showBox(mNotifyAlways, sheet.notifyAlways(), enabled.emailOptions);
}
