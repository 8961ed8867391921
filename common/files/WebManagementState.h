#pragma once

#include "DictionaryFile.h"

#include <QString>

// The web-management state file (configured under WebmanagementFilePath): account user ->
// state code, "1" while web management is on for him. At login the application turns a "2" the
// agent left into "3", asking the agent to read the credentials again. Its companion under
// WebmanagementFilePathTemp holds the agent's per-user errors, which a login takes away.
//
// The monitor, the application and the agent change other users' entries of the same files, so
// every change is made under the file's lock on what it holds then; a file that cannot be read is
// never written over.
class WebManagementState {
public:
    static inline const QString kOn = QStringLiteral("1");
    static inline const QString kCredentialsChanged = QStringLiteral("2");
    static inline const QString kCredentialsToReread = QStringLiteral("3");

    // The configured files, standardised.
    static QString statePath();
    static QString errorPath();

    WebManagementState(const QString& statePath, const QString& errorPath);

    QString state(const QString& user) const;
    // "1" for the user, or his entry removed; false when the file could not be changed.
    bool setEnabled(const QString& user, bool on, QString* error = nullptr) const;
    // setEnabled() without waiting for the state file's lock.
    LockAttempt trySetEnabled(const QString& user, bool on, QString* error = nullptr) const;
    // The login's hand-over: a "2" becomes "3"; any other state leaves the state file as it is
    // and takes the user out of the error file. True when a file was written.
    bool handOverAtLogin(const QString& user) const;

    // The agent's side. A "3" becomes "1" and the user's error entry goes: true only when the
    // state file was written, so the agent restarts to read the new credentials only then.
    bool takeCredentialsToReread(const QString& user, QString* error = nullptr) const;
    // The user's entry of the error file ({"User_State", "User_Message"}); empty when none.
    QVariantMap errorEntry(const QString& user) const;
    // False while the error file is there but cannot be read: any user's entry may be in it.
    bool errorsReadable() const;
    // Replaces the user's error entry; with keepExisting an entry already there stays.
    bool setError(const QString& user, const QString& state, const QString& message, bool keepExisting,
                  QString* error = nullptr) const;

private:
    DictionaryFile mState;
    DictionaryFile mErrors;
};
