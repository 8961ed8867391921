#pragma once

#include "PreferenceAccount.h"
#include "PreferenceValues.h"
#include "SharedFileChangeQueue.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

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
//
// Apply never lets the window's thread wait for a file's lock: the files are changed one after
// another, each once its lock is had, and what follows a change (the signals below) comes when it
// is made. A file whose lock another program keeps too long is told (fileBusy), naming it.
class PreferenceController : public QObject {
    Q_OBJECT
public:
    explicit PreferenceController(const PreferenceAccount& account, QObject* parent = nullptr);
    // An apply whose files still wait for their locks is finished before the controller goes.
    ~PreferenceController() override;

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
    // Some file of the last apply still waits for its lock.
    bool isApplying() const { return mFileChanges.isWaiting(); }
    // The show-progress box is stored at once, without waiting for apply, once the daemon file's
    // lock is had; then runs with whether it was stored.
    void saveShowProgressPreference(bool show, std::function<void(bool stored)> then = {});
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
    // A file's lock stayed taken by another program: the text for the user names the file.
    void fileBusy(const QString& text);

private:
    // Each step changes one file with what the window shows and what it showed at opening.
    void applyApplicationFile(const PreferenceValues& shown, const PreferenceValues& loaded);
    void applySchedules(const PreferenceValues& shown);
    void applyLastLoginDetails();
    void applyDaemonFile(const PreferenceValues& shown, const PreferenceValues& loaded);
    void applyProtection(const PreferenceValues& shown, const PreferenceValues& loaded);
    void applyLoginItem(const PreferenceValues& shown) const;
    void applyMultipleMac(const PreferenceValues& shown);
    void loadProtection(PreferenceValues& values) const;
    // The change of one file, made once its lock is had; then runs with whether it was made. A
    // lock that stays taken is told with notDone, what was not done.
    void changeFile(const QString& file, const QString& what, SharedFileChange::Try attempt,
                    std::function<void(bool stored)> then = {},
                    const QString& notDone = QStringLiteral("The preferences were not all saved"));

    PreferenceAccount mAccount;
    SharedFileChangeQueue mFileChanges;
    PreferenceValues mLoaded;
    QStringList mRootListing;
    bool mSnapshotSwitchEnabled = true;
};
