#pragma once

#include "RateRow.h"

#include <QWidget>

class GeneralPaneState;
class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;
class QTimeEdit;

// The General pane, in its classic form (snapshots, no continuous protection) or its Orka form
// (continuous protection with its frequency). It shows a GeneralPaneState and hands every click to
// it; its questions open window-modal.
class GeneralPaneView : public QWidget {
    Q_OBJECT
public:
    GeneralPaneView(GeneralPaneState& state, bool orka, QWidget* parent = nullptr);

    // Shows the state as it is now.
    void render();
    // The snapshot switch of a classic account can be changed now or not.
    void setSnapshotSwitchEnabled(bool enabled);

signals:
    // The show-progress box is stored at once.
    void showProgressToggled(bool on);
    // The multiple-computer dialog is to open.
    void multipleMacDialogRequested();
    // The throttle moved; the auto-pause slider follows it while auto-pause is off.
    void throttleChanged();

private:
    QCheckBox* addSwitch(const QString& title, const QString& globalKey);
    void buildSchedulePart();
    void buildAccountPart();
    void buildThrottlePart();
    void askCutoff(const QString& question);
    void askAutomaticSync(const QString& text);

    GeneralPaneState& mState;
    bool mOrka;
    QList<std::pair<QCheckBox*, QString>> mSwitches;
    QCheckBox* mCutoff = nullptr;
    QTimeEdit* mCutoffTime = nullptr;
    QCheckBox* mAutomaticSync = nullptr;
    QSpinBox* mFailDays = nullptr;
    QCheckBox* mShowProgress = nullptr;
    RateRow mThrottle;
    QCheckBox* mProtection = nullptr;
    QComboBox* mFrequency = nullptr;
    QCheckBox* mMultipleMac = nullptr;
    QCheckBox* mSnapshots = nullptr;
};
