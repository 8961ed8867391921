/*
 * Builds a page of preference controls and ties them to a GeneralPaneState. The constructor lays
 * out the schedule, throttle and account rows, then draws the state once. A user's change goes
 * into the state through a lambda, and where it can affect other controls render() copies the
 * state back into the widgets. Questions open without blocking, so an answer arrives later in a
 * finished handler, which renders again.
 */
#include "GeneralPaneView.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "GeneralPaneState.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

using AP = ApplicationPreferences;

} // namespace

GeneralPaneView::GeneralPaneView(GeneralPaneState& state, bool orka, QWidget* parent)
    : QWidget(parent), mState(state), mOrka(orka) {
    setObjectName(orka ? QStringLiteral("OrkaGeneralPane") : QStringLiteral("GeneralPane"));
    // The build methods reach this layout through layout() and cast it to QVBoxLayout, so it must
    // be installed before them and keep that class.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    buildSchedulePart();
    buildThrottlePart();
    buildAccountPart();
    layout->addStretch();
    // render() uses controls from all three parts without a null check, so it has to come after
    // they are built.
    render();
}

// Adds a check box bound to one key and records the pair in mSwitches, from which render()
// refreshes it. The state gets the key exactly as given; only the object name is trimmed. The box
// listens to toggled, which setChecked also sends, so render() has to block its signals.
QCheckBox* GeneralPaneView::addSwitch(const QString& title, const QString& globalKey) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(globalKey.trimmed());
    layout()->addWidget(box);
    mSwitches << std::pair{box, globalKey};
    connect(box, &QCheckBox::toggled, this, [this, globalKey](bool on) { mState.setSwitch(globalKey, on); });
    return box;
}

void GeneralPaneView::buildSchedulePart() {
    auto* cutoffRow = new QHBoxLayout;
    mCutoff = new QCheckBox(QStringLiteral("Stop scheduled backups at"), this);
    mCutoff->setObjectName(QStringLiteral("EnableCutoffTime"));
    mCutoffTime = new QTimeEdit(this);
    mCutoffTime->setDisplayFormat(QStringLiteral("hh:mm AP"));
    cutoffRow->addWidget(mCutoff);
    cutoffRow->addWidget(mCutoffTime);
    cutoffRow->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(cutoffRow);
    // clicked comes from the user and not from setChecked, so render() can set this box without
    // asking the question again.
    connect(mCutoff, &QCheckBox::clicked, this, [this](bool on) {
        if (const std::optional<QString> question = mState.cutoffToggled(on, Clock::now()))
            askCutoff(*question);
        // askCutoff() returns while its box is still open, so this shows the state as it stands
        // before the answer; the finished handler renders once more.
        render();
    });
    connect(mCutoffTime, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        // Only the time of day changes; the stored date stays. The work is done in local time
        // because that is what the field shows: a cutoff at 22:00 local time edited to 23:30 keeps
        // its day.
        QDateTime cutoff = mState.cutoffTime().toLocalTime();
        cutoff.setTime(time);
        mState.setCutoffTime(cutoff);
    });
    addSwitch(QStringLiteral("Start missed scheduled backups"), AP::kStartMissedScheduleBackup);
    addSwitch(QStringLiteral("Show a desktop notification when a scheduled backup ends"),
              AP::kDesktopNotification);
    addSwitch(QStringLiteral("Wake the computer for scheduled backups"), AP::kSleepWakeupMode);
    addSwitch(QStringLiteral("Shut down after a scheduled backup"), AP::kPowerAfterScheduledJob);
    mShowProgress = new QCheckBox(QStringLiteral("Show the progress of scheduled backups"), this);
    mShowProgress->setObjectName(QStringLiteral("ShowProgressForScheduledJob"));
    layout()->addWidget(mShowProgress);
    connect(mShowProgress, &QCheckBox::clicked, this, [this](bool on) {
        mState.setShowProgress(on);
        emit showProgressToggled(on);
    });
    auto* days = new QFormLayout;
    mFailDays = new QSpinBox(this);
    // The range is set before the connection below: raising the minimum to 1 moves the box from
    // its initial 0 to 1, and a connected slot would write that into the state.
    mFailDays->setRange(1, 30);
    mFailDays->setSingleStep(1);
    days->addRow(QStringLiteral("Notify after days without a backup:"), mFailDays);
    static_cast<QVBoxLayout*>(layout())->addLayout(days);
    connect(mFailDays, &QSpinBox::valueChanged, this, [this](int value) { mState.setBackupFailDays(value); });
}

void GeneralPaneView::buildThrottlePart() {
    mThrottle = RateRow::add(this, static_cast<QVBoxLayout*>(layout()), QStringLiteral("Limit the bandwidth"),
                             QStringLiteral("BandwidthThrottle"));
    // The state may change more than the box itself, so the whole pane is drawn again before the
    // signal tells listeners to read the new throttle.
    connect(mThrottle.box, &QCheckBox::clicked, this, [this](bool on) {
        mState.throttleToggled(on);
        render();
        emit throttleChanged();
    });
    connect(mThrottle.slider, &QSlider::valueChanged, this, [this](int rate) {
        mState.throttleChanged(rate);
        render();
        emit throttleChanged();
    });
}

void GeneralPaneView::buildAccountPart() {
    mAutomaticSync = new QCheckBox(QStringLiteral("Automatic sync"), this);
    mAutomaticSync->setObjectName(QStringLiteral("AutomaticSync"));
    layout()->addWidget(mAutomaticSync);
    // Nothing is drawn here when the state returns a text; the box keeps the user's click until
    // askAutomaticSync() has its answer and renders.
    connect(mAutomaticSync, &QCheckBox::clicked, this, [this](bool on) {
        if (const std::optional<QString> text = mState.automaticSyncToggled(on))
            askAutomaticSync(*text);
    });
    addSwitch(QStringLiteral("Start at login"), AP::kConnectAfterReboot);
    addSwitch(QStringLiteral("Show hidden files"), AP::kShowHiddenFiles);
    // In the Orka form mSnapshots stays null, which setSnapshotSwitchEnabled() checks for.
    if (!mOrka)
        mSnapshots = addSwitch(QStringLiteral("Show snapshots"), UserDefaults::kShowSnapshots);
    if (mOrka) {
        auto* row = new QHBoxLayout;
        mProtection = new QCheckBox(QStringLiteral("Continuous protection"), this);
        mProtection->setObjectName(QStringLiteral("ContinuousProtection"));
        mFrequency = new QComboBox(this);
        mFrequency->setObjectName(QStringLiteral("ProtectionFrequency"));
        // The titles come from the same function render() uses, because setCurrentText() on this
        // list selects an item only by matching text.
        for (const char* frequency : {"1", "10", "30", "60"})
            mFrequency->addItem(GeneralPaneState::protectionFrequencyTitle(frequency));
        row->addWidget(mProtection);
        row->addWidget(mFrequency);
        row->addStretch();
        static_cast<QVBoxLayout*>(layout())->addLayout(row);
        connect(mProtection, &QCheckBox::clicked, this, [this](bool on) {
            mState.protectionToggled(on);
            render();
        });
        // activated is sent for a user's choice only, so render() can select an item without
        // storing it again.
        connect(mFrequency, &QComboBox::activated, this,
                [this](int) { mState.protectionFrequencyChosen(mFrequency->currentText()); });
    }
    mMultipleMac = new QCheckBox(QStringLiteral("Back up this computer into a folder of its own"), this);
    mMultipleMac->setObjectName(QStringLiteral("MultipleMacBackup"));
    auto* options = new QPushButton(QStringLiteral("Options…"), this);
    options->setObjectName(QStringLiteral("MultipleMacOptions"));
    auto* multipleMac = new QHBoxLayout;
    multipleMac->addWidget(mMultipleMac);
    multipleMac->addWidget(options);
    multipleMac->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(multipleMac);
    connect(mMultipleMac, &QCheckBox::clicked, this, [this](bool on) {
        if (mState.multipleMacToggled(on))
            emit multipleMacDialogRequested();
    });
    // The button asks the state first and draws the result before the dialog is requested, so the
    // box beside it is already up to date when the dialog opens.
    connect(options, &QPushButton::clicked, this, [this] {
        const bool open = mState.multipleMacOptionsSelected();
        render();
        if (open)
            emit multipleMacDialogRequested();
    });
}

void GeneralPaneView::render() {
    for (const auto& [box, key] : mSwitches) {
        // Without the blocker, setChecked() would send toggled and write the value straight back
        // through setSwitch(). It lasts for one pass of the loop.
        const QSignalBlocker blocker(box);
        box->setChecked(mState.isOn(key));
    }
    // These blockers last until render() returns. timeChanged is also sent for changes made by
    // code, and would store the cutoff again on each refresh.
    const QSignalBlocker cutoffBlocker(mCutoff);
    const QSignalBlocker timeBlocker(mCutoffTime);
    mCutoff->setChecked(mState.isCutoffPickerEnabled());
    mCutoffTime->setEnabled(mState.isCutoffPickerEnabled());
    mCutoffTime->setTime(mState.cutoffTime().toLocalTime().time());
    mAutomaticSync->setChecked(mState.values().user.value(ApplicationPreferences::kAutomaticSync).toBool());
    mShowProgress->setChecked(mState.isShowingProgress());
    mThrottle.show(mState.isThrottleEnabled(), mState.isThrottleEnabled(), mState.throttle());
    const QSignalBlocker daysBlocker(mFailDays);
    // The spin box limits what it shows to 1 to 30, so a stored 45 appears as 30; the blocker
    // keeps that number from being written to the state.
    mFailDays->setValue(
        int(mState.values().user.value(ApplicationPreferences::kBackupFailTextFieldValue).toLongLong()));
    // Both protection controls exist only in the Orka form, and mProtection stands for the pair.
    if (mProtection) {
        mProtection->setChecked(mState.values().continuousProtection);
        mFrequency->setEnabled(mState.isProtectionFrequencyEnabled());
        mFrequency->setCurrentText(
            GeneralPaneState::protectionFrequencyTitle(mState.values().protectionFrequency));
    }
    mMultipleMac->setChecked(mState.values().multipleMacBackup);
    mMultipleMac->setEnabled(mState.isMultipleMacBoxEnabled());
}

// Asks with No as the default button. Any way of closing the box other than Yes counts as a no.
void GeneralPaneView::askCutoff(const QString& question) {
    auto* box = new QMessageBox(QMessageBox::Warning, TSLocalizedString("ApplicationName"), question,
                                QMessageBox::No | QMessageBox::Yes, this);
    box->setObjectName(QStringLiteral("CutoffQuestion"));
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        // The clock is read again here, since the box may have been open for some time after the
        // click that raised it.
        mState.cutoffAnswered(box->clickedButton() == box->button(QMessageBox::Yes), Clock::now());
        render();
    });
    box->open();
}

// Uses buttons with their own labels, so the answer is found by comparing the clicked button with
// the Enable pointer. Every other way out is passed on as a refusal.
void GeneralPaneView::askAutomaticSync(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, TSLocalizedString("ApplicationName"), text,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("AutomaticSyncSheet"));
    QPushButton* enable = box->addButton(QStringLiteral("Enable"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Disable"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, enable] {
        mState.automaticSyncAnswered(box->clickedButton() == enable);
        render();
    });
    box->open();
}

void GeneralPaneView::setSnapshotSwitchEnabled(bool enabled) {
    if (mSnapshots)
        mSnapshots->setEnabled(enabled);
}
