/*
 * Keeps one dictionary per user inside a shared state file and turns it into an Entry for readers.
 * The changes are built as small functions by enabling(), disabling() and namingTyped(), so the
 * waiting setters and their try counterparts apply exactly the same edit. Both kinds end in the
 * five-argument changeEntry(), which picks out the user's dictionary, runs the edit and puts the
 * result back only if it differs. That function also chooses between waiting for the file's lock
 * and giving up at once.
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
    // A user without an entry gives an invalid QVariant, which fails this test too, so the default
    // Entry comes back with present false.
    if (stored.typeId() != QMetaType::QVariantMap)
        return entry;
    const QVariantMap values = stored.toMap();
    entry.present = true;
    const QString choice = values.value(kEnableMultipleMacBackup).toString();
    // Only the exact texts "1" and "2" decide; a missing key or any other text, such as "0", reads
    // as Undecided while present stays true.
    entry.choice = choice == kOn ? Choice::On : choice == kOff ? Choice::Off : Choice::Undecided;
    entry.folderName = values.value(kMultipleMacFolderName).toString();
    entry.userEnteredFolderName = values.value(kUserEnteredFolderName).toString();
    return entry;
}

bool MultipleMacState::isUnreadable() const {
    return mFile.load().status == DictionaryFile::Status::Unreadable;
}

bool MultipleMacState::createWhenMissing() const {
    // The first test spares the lock when the file is there. The second runs inside the change,
    // because another program may have made the file in between; returning true with the map
    // untouched is what gets an empty file written.
    return mFile.exists() || mFile.change([this](QVariantMap&) { return !mFile.exists(); });
}

// A file that is there needs no lock: no program takes it away.
LockAttempt MultipleMacState::tryCreateWhenMissing(QString* error) const {
    if (mFile.exists())
        return LockAttempt::Done;
    return mFile.tryChange([this](QVariantMap&) { return !mFile.exists(); }, DictionaryFile::Damaged::Refuse,
                           error);
}

MultipleMacState::EntryChange MultipleMacState::enabling(const QString& folderName) {
    // The name is captured by value because the returned function is run after this call has
    // ended, when the reference could no longer be relied on.
    return [folderName](QVariantMap& entry) {
        entry[kEnableMultipleMacBackup] = kOn;
        // An empty name must not wipe the stored folder: enabling with "" keeps an earlier
        // "Office" as the destination.
        if (!folderName.isEmpty())
            entry[kMultipleMacFolderName] = folderName;
        return true;
    };
}

MultipleMacState::EntryChange MultipleMacState::disabling() {
    return [](QVariantMap& entry) {
        entry[kEnableMultipleMacBackup] = kOff;
        // With the name gone, enabling again without a folder leaves none stored, and
        // folderNameStoringFallback() then fills in its fallback.
        entry.remove(kMultipleMacFolderName);
        return true;
    };
}

MultipleMacState::EntryChange MultipleMacState::namingTyped(const QString& name) {
    return [name](QVariantMap& entry) {
        entry[kUserEnteredFolderName] = name;
        return true;
    };
}

bool MultipleMacState::setEnabled(const QString& user, const QString& folderName,
                                  DictionaryFile::Damaged damaged) const {
    return changeEntry(user, enabling(folderName), damaged);
}

bool MultipleMacState::setDisabled(const QString& user, DictionaryFile::Damaged damaged) const {
    return changeEntry(user, disabling(), damaged);
}

bool MultipleMacState::setUserEnteredFolderName(const QString& user, const QString& name) const {
    return changeEntry(user, namingTyped(name), DictionaryFile::Damaged::Refuse);
}

LockAttempt MultipleMacState::trySetEnabled(const QString& user, const QString& folderName,
                                            DictionaryFile::Damaged damaged, QString* error) const {
    return changeEntry(user, enabling(folderName), damaged, Wait::NotForLock, error);
}

LockAttempt MultipleMacState::trySetDisabled(const QString& user, DictionaryFile::Damaged damaged,
                                             QString* error) const {
    return changeEntry(user, disabling(), damaged, Wait::NotForLock, error);
}

LockAttempt MultipleMacState::trySetUserEnteredFolderName(const QString& user, const QString& name,
                                                          QString* error) const {
    return changeEntry(user, namingTyped(name), DictionaryFile::Damaged::Refuse, Wait::NotForLock, error);
}

QString MultipleMacState::folderNameStoringFallback(const QString& user, const QString& fallback) const {
    QString folder;
    changeEntry(
        user,
        [&](QVariantMap& entry) {
            // The choice is tested inside the change, on the values just read, so a user switched
            // off meanwhile gets no folder name stored.
            if (entry.value(kEnableMultipleMacBackup).toString() != kOn)
                return false;
            folder = entry.value(kMultipleMacFolderName).toString();
            // Returning false here keeps the file unwritten while folder, captured by reference,
            // still carries the stored name out to the caller.
            if (!folder.isEmpty())
                return false;
            folder = fallback;
            entry[kMultipleMacFolderName] = folder;
            return true;
        },
        DictionaryFile::Damaged::Refuse);
    return folder;
}

bool MultipleMacState::changeEntry(const QString& user, const EntryChange& change,
                                   DictionaryFile::Damaged damaged) const {
    return changeEntry(user, change, damaged, Wait::ForLock, nullptr) == LockAttempt::Done;
}

// The whole file is written back only when the user's entry changed.
LockAttempt MultipleMacState::changeEntry(const QString& user, const EntryChange& change,
                                          DictionaryFile::Damaged damaged, Wait wait, QString* error) const {
    const DictionaryFile::Change entryChange = [&](QVariantMap& states) {
        const QVariant stored = states.value(user);
        // An entry of another type is replaced by an empty dictionary, so the edit starts from
        // nothing instead of failing.
        QVariantMap entry = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
        // An edit that changes nothing counts as no change: switching off a user whose entry is
        // already "2" without a folder name writes nothing. The type is tested again because a
        // stored value that is no dictionary converts to an empty map, which could equal an empty
        // entry and would then never be replaced.
        if (!change(entry) || (stored.typeId() == QMetaType::QVariantMap && entry == stored.toMap()))
            return false;
        states[user] = entry;
        return true;
    };
    if (wait == Wait::NotForLock)
        return mFile.tryChange(entryChange, damaged, error);
    // The waiting call answers only yes or no, so Busy cannot come out of this branch.
    return mFile.change(entryChange, damaged, error) ? LockAttempt::Done : LockAttempt::Failed;
}
