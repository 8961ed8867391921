#pragma once

#include "DictionaryFile.h"

#include <QString>
#include <QVariantMap>

// The multiple-computer state file (configured under MultiplePCStateFilePath): per account user,
// whether his backups go into a folder of this computer inside the account ("1" on, "2" off,
// nothing yet: undecided), that folder's name and the name the user typed for it. The
// application's preferences and folder-name window and the daemon's first listing of an account
// decide it; every run reads it for its destination.
//
// Each change takes the file's lock, re-reads it and replaces one user's entry only, so the
// entries of other users and a change another program made meanwhile are kept. An entry that is
// no dictionary reads as undecided and is replaced by the user's next change.
class MultipleMacState {
public:
    static inline const QString kEnableMultipleMacBackup = QStringLiteral("EnableMultipleMacBackupKey");
    static inline const QString kMultipleMacFolderName = QStringLiteral("MultipleMacFolderName");
    static inline const QString kUserEnteredFolderName = QStringLiteral("UserEnteredFolderName");
    static inline const QString kOn = QStringLiteral("1");
    static inline const QString kOff = QStringLiteral("2");

    enum class Choice { Undecided, On, Off };
    struct Entry {
        // The user has an entry, decided or not.
        bool present = false;
        Choice choice = Choice::Undecided;
        QString folderName;
        QString userEnteredFolderName;
    };

    // The configured file of the running user.
    static QString path();
    explicit MultipleMacState(const QString& path);

    QString filePath() const { return mFile.path(); }
    Entry entryFor(const QString& user) const;
    // The file is there but cannot be read: its entries are unknown, not undecided.
    bool isUnreadable() const;
    // Makes the file, empty, when there is none; one made meanwhile by another program stays.
    bool createWhenMissing() const;
    LockAttempt tryCreateWhenMissing(QString* error = nullptr) const;
    // Switched on, into the folder when one is given (the stored one is kept otherwise).
    bool setEnabled(const QString& user, const QString& folderName,
                    DictionaryFile::Damaged damaged = DictionaryFile::Damaged::Refuse) const;
    // Switched off; the folder name goes, the name the user typed stays.
    bool setDisabled(const QString& user,
                     DictionaryFile::Damaged damaged = DictionaryFile::Damaged::Refuse) const;
    bool setUserEnteredFolderName(const QString& user, const QString& name) const;
    // The three changes above without waiting for the file's lock: Busy while another program
    // holds it, for the windows' thread.
    LockAttempt trySetEnabled(const QString& user, const QString& folderName, DictionaryFile::Damaged damaged,
                              QString* error = nullptr) const;
    LockAttempt trySetDisabled(const QString& user, DictionaryFile::Damaged damaged,
                               QString* error = nullptr) const;
    LockAttempt trySetUserEnteredFolderName(const QString& user, const QString& name,
                                            QString* error = nullptr) const;
    // The folder of a user who switched on without one: the fallback, stored for the next runs.
    // The stored folder when there is one; empty when the user is not switched on.
    QString folderNameStoringFallback(const QString& user, const QString& fallback) const;

private:
    using EntryChange = std::function<bool(QVariantMap& entry)>;
    enum class Wait { ForLock, NotForLock };
    bool changeEntry(const QString& user, const EntryChange& change, DictionaryFile::Damaged damaged) const;
    LockAttempt changeEntry(const QString& user, const EntryChange& change, DictionaryFile::Damaged damaged,
                            Wait wait, QString* error) const;
    static EntryChange enabling(const QString& folderName);
    static EntryChange disabling();
    static EntryChange namingTyped(const QString& name);

    DictionaryFile mFile;
};
