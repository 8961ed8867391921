#pragma once

#include "PreferenceValues.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The live rules of the General and Auto-Pause panes while the window is open: which control
// enables which, the cut-off question and the automatic-sync sheet's text, the throttle and
// auto-pause mirrors, the protection pop-up and the multiple-computer box. The widgets show its
// values and call its operations; apply stores its values.
class GeneralPaneState {
public:
    GeneralPaneState(const PreferenceValues& loaded, bool isNewUser);

    const PreferenceValues& values() const { return mValues; }
    // The values to apply: the auto-pause slider's rate is the in-use rate only while auto-pause is on.
    PreferenceValues valuesToApply() const;

    bool isCutoffPickerEnabled() const;
    QDateTime cutoffTime() const;
    // Off: the picker goes back to now and no question. On: the question to ask.
    std::optional<QString> cutoffToggled(bool on, const QDateTime& now);
    // "No" turns the cut-off off, with the picker at now.
    void cutoffAnswered(bool yes, const QDateTime& now);
    void setCutoffTime(const QDateTime& time);

    // On: the sheet's text; turning it off asks nothing.
    std::optional<QString> automaticSyncToggled(bool on);
    void automaticSyncAnswered(bool enable);

    bool isThrottleEnabled() const { return mThrottleEnabled; }
    int throttle() const;
    // The box is not stored: off means the full rate.
    void throttleToggled(bool on);
    void throttleChanged(int rate);

    bool isAutoPauseOn() const;
    int autoPauseShown() const { return mAutoPauseShown; }
    void autoPauseToggled(bool on);
    void autoPauseChanged(int rate);

    bool isProtectionFrequencyEnabled() const { return mValues.continuousProtection; }
    void protectionToggled(bool on);
    // "Real time", "10 Minutes", "30 Minutes" or "60 Minutes".
    void protectionFrequencyChosen(const QString& title);
    static QString protectionFrequencyTitle(const QString& frequency);

    bool isMultipleMacBoxEnabled() const { return !mIsNewUser; }
    // True when the multiple-computer dialog is to open.
    bool multipleMacToggled(bool on);
    // The options button: a new account (whose box stays on) opens the dialog; another account's
    // box is flipped and the dialog opens when it came on. True when the dialog is to open.
    bool multipleMacOptionsSelected();
    // The dialog closed without proceeding: the box goes off again, unless the account is new.
    void multipleMacDialogClosed();
    // The multiple-computer window proceeded with this folder (and the name typed, if any).
    void multipleMacFolderChosen(const QString& folder, const QString& typedName);

    // A check box of the application's own keys (notification, hidden files, wake, ...).
    bool isOn(const QString& globalKey) const { return mValues.global.value(globalKey).toBool(); }
    void setSwitch(const QString& globalKey, bool on) { mValues.global.insert(globalKey, on); }
    bool isShowingProgress() const;
    void setShowProgress(bool on);
    void setBackupFailDays(int days);

private:
    PreferenceValues mValues;
    bool mIsNewUser;
    bool mThrottleEnabled;
    int mAutoPauseShown;
    int mStoredIdleRate;
};
