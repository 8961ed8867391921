#pragma once

#include "PreferenceAccount.h"
#include "PreferenceValues.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class DictionaryFile;

// The preferences of the logged-in account across the four files that keep them: the
// application's (its user defaults, with one dictionary per account user), the daemon's, the
// multiple-computer state and the continuous-protection settings. The window shows what
// loadPreferences() gives and hands its changed copy to applyPreferences() when it closes.
//
// Other programs change these files while the window is open (the daemon its progress switch,
// the login the SSL switch, the scheduler windows the Schedules archive, other accounts their own
// entries), so apply changes each file under its lock on what it holds then, and only the keys
// the window changed or that hold a wrong value: nothing is written back from what was read at
// opening. A file that could not be read is shown with its defaults and a notice; only the
// user's apply starts it afresh, keeping the damaged one aside.
class PreferenceController : public QObject {
    Q_OBJECT
public:
    explicit PreferenceController(const PreferenceAccount& account, QObject* parent = nullptr);

    // After every login: writes the defaults that are missing, never over a value that is there.
    static void fetchPreferenceValuesFromFile(const PreferenceAccount& account);

    const PreferenceAccount& account() const { return mAccount; }
    // The names of the account's top folder listing, from which the multiple-computer window
    // offers the other computers' folders; none before the listing.
    void setRootListing(const QStringList& names) { mRootListing = names; }
    const QStringList& rootListing() const { return mRootListing; }
    PreferenceValues loadPreferences();
    // Stores what the window changed since loadPreferences(), and does what follows a change.
    void applyPreferences(const PreferenceValues& shown);
    // The show-progress box is stored at once, without waiting for apply.
    bool saveShowProgressPreference(bool show) const;
    // The snapshot switch may be changed only while no backup or restore runs.
    bool isSnapshotSwitchEnabled() const { return mSnapshotSwitchEnabled; }
    void setSnapshotSwitchEnabled(bool enabled);

signals:
    // The account's exclusions or the hidden-file switch changed: the entries of the user's list
    // whose switch differs from the lists stored before.
    void preferenceDidChange(const QVariantMap& modified);
    // The shown hidden files changed: the browsers and the backup set are rebuilt.
    void hiddenFilesChanged(bool snapshotsChanged);
    // The snapshot switch of a classic account changed.
    void snapshotsChanged();
    // Continuous protection of an Orka account was set on or off.
    void protectionChanged(bool on);
    // Multiple-computer backup was switched on or off: the main window follows the stored choice.
    void multipleMacChanged();
    void snapshotSwitchEnabledChanged(bool enabled);

private:
    void applyApplicationFile(const PreferenceValues& shown);
    void applySchedules(const PreferenceValues& shown) const;
    void applyLastLoginDetails() const;
    void applyDaemonFile(const PreferenceValues& shown) const;
    void applyProtection(const PreferenceValues& shown);
    void applyLoginItem(const PreferenceValues& shown) const;
    void applyMultipleMac(const PreferenceValues& shown);
    void loadProtection(PreferenceValues& values) const;

    PreferenceAccount mAccount;
    PreferenceValues mLoaded;
    QStringList mRootListing;
    bool mSnapshotSwitchEnabled = true;
};
