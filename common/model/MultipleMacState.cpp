/*
 * Keeps one dictionary per user in a shared state file: whether backup of several machines is on,
 * the folder name in use and the name the user typed. Reads go through entryFor(); the setters
 * hand a small change to changeEntry(), which picks out the user's dictionary, applies the change
 * and puts it back, leaving other users' entries as they were.
 */
#include "MultipleMacState.h"

#include "TSLocalizedString.h"

QString MultipleMacState::path() {
    return TSLocalizedString(QStringLiteral("MultiplePCStateFilePath"));
}

MultipleMacState::MultipleMacState(const QString& path) : mFile(path) {}

MultipleMacState::Entry MultipleMacState::entryFor(const QString& user) const {
    const QVariant stored = mFile.read().value(user);
    Entry entry;
    // A user without an entry, or with one that is no dictionary, gets the default Entry rather
    // than an error.
    if (stored.typeId() != QMetaType::QVariantMap)
        return entry;
    const QVariantMap values = stored.toMap();
    entry.present = true;
    const QString choice = values.value(kEnableMultipleMacBackup).toString();
    // Any stored text other than the two known values, an absent one included, reads as Undecided.
    entry.choice = choice == kOn ? Choice::On : choice == kOff ? Choice::Off : Choice::Undecided;
    entry.folderName = values.value(kMultipleMacFolderName).toString();
    entry.userEnteredFolderName = values.value(kUserEnteredFolderName).toString();
    return entry;
}

bool MultipleMacState::isUnreadable() const {
    return mFile.load().status == DictionaryFile::Status::Unreadable;
}

bool MultipleMacState::createWhenMissing() const {
    // The change leaves the dictionary untouched; its result alone decides whether the file is
    // written, so an existing file is left as it is.
    return mFile.change([this](QVariantMap&) { return !mFile.exists(); });
}

bool MultipleMacState::setEnabled(const QString& user, const QString& folderName,
                                  DictionaryFile::Damaged damaged) const {
    return changeEntry(
        user,
        [&folderName](QVariantMap& entry) {
            entry[kEnableMultipleMacBackup] = kOn;
            // An empty name does not erase the stored one: the user is switched on and the earlier
            // folder stays.
            if (!folderName.isEmpty())
                entry[kMultipleMacFolderName] = folderName;
            return true;
        },
        damaged);
}

bool MultipleMacState::setDisabled(const QString& user, DictionaryFile::Damaged damaged) const {
    return changeEntry(
        user,
        [](QVariantMap& entry) {
            entry[kEnableMultipleMacBackup] = kOff;
            // Only the folder in use is forgotten. The name the user typed stays in the entry.
            entry.remove(kMultipleMacFolderName);
            return true;
        },
        damaged);
}

bool MultipleMacState::setUserEnteredFolderName(const QString& user, const QString& name) const {
    return changeEntry(
        user,
        [&name](QVariantMap& entry) {
            entry[kUserEnteredFolderName] = name;
            return true;
        },
        DictionaryFile::Damaged::Refuse);
}

// Looks up the folder and stores the fallback within a single change, so the check and the write
// work on the same dictionary. The result is empty when the user's choice is not On; a stored name
// wins over the fallback.
QString MultipleMacState::folderNameStoringFallback(const QString& user, const QString& fallback) const {
    QString folder;
    changeEntry(
        user,
        [&](QVariantMap& entry) {
            if (entry.value(kEnableMultipleMacBackup).toString() != kOn)
                return false;
            folder = entry.value(kMultipleMacFolderName).toString();
            if (!folder.isEmpty())
                return false;
            // Set before the write is attempted, so the caller gets the fallback even if storing
            // it then fails.
            folder = fallback;
            entry[kMultipleMacFolderName] = folder;
            return true;
        },
        DictionaryFile::Damaged::Refuse);
    return folder;
}

// The whole file is written back only when the user's entry changed.
bool MultipleMacState::changeEntry(const QString& user, const EntryChange& change,
                                   DictionaryFile::Damaged damaged) const {
    return mFile.change(
        [&](QVariantMap& states) {
            const QVariant stored = states.value(user);
            QVariantMap entry = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
            // An entry equal to the stored one counts as no change: switching on a user who is
            // already on with the same folder writes nothing. A stored value that is no dictionary
            // is not compared, so it is replaced.
            if (!change(entry) || (stored.typeId() == QMetaType::QVariantMap && entry == stored.toMap()))
                return false;
            states[user] = entry;
            return true;
        },
        damaged);
}
