#pragma once

#include "LockAttempt.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

// A property-list dictionary that several programs of the user read, change and write: the
// operation status files, the preference files, the file-list request file, the quota file, the
// login and file-list details, the proxy settings, the web-management state and the
// continuous-protection settings. Their typed classes keep the keys and the meaning of the
// values; this class keeps the rules they share.
//
// A file that exists but cannot be read (damaged, emptied, larger than any such file, not a
// regular file, or whose top object is no dictionary) may still hold what a user set, so a change
// never writes over it: the change is refused, or, where the file must be started afresh, the
// damaged file is first set aside as "<file>.damaged" (see AtomicFile). A change is made under
// the advisory lock of "<file>.lock" on what the file holds at that moment, so that a change
// another program made in the meantime is kept, and written whole, atomically, mode 0600, never
// through a symbolic link; a change that leaves a private file's values as they are (the same
// property list) writes nothing. Readers need no lock: the file is only ever replaced in one step.
class DictionaryFile {
public:
    enum class Status { Missing, Read, Unreadable };
    struct Contents {
        Status status = Status::Missing;
        QVariantMap values;
    };
    // What a change does with a file that cannot be read.
    enum class Damaged { Refuse, StartAfresh };
    // A change of the stored values; returns false to leave the file as it is.
    using Change = std::function<bool(QVariantMap& values)>;

    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    explicit DictionaryFile(const QString& path, std::chrono::milliseconds lockTimeout = defaultLockTimeout);

    QString path() const { return mPath; }
    bool exists() const;
    Contents load() const;
    // The stored values; none when the file is missing or cannot be read.
    QVariantMap read() const;
    // Under the lock: reads the file, applies the change and writes the result when the change
    // returns true. False, with the reason traced, when the lock is not had in time, the file
    // cannot be read (and, for StartAfresh, cannot be set aside) or cannot be written.
    bool change(const Change& change, Damaged damaged = Damaged::Refuse, QString* error = nullptr) const;
    // change() without waiting for the lock: Busy while another holder keeps it.
    LockAttempt tryChange(const Change& change, Damaged damaged = Damaged::Refuse,
                          QString* error = nullptr) const;

private:
    LockAttempt changeWithin(std::chrono::milliseconds lockTimeout, const Change& change, Damaged damaged,
                             QString* error) const;

    QString mPath;
    std::chrono::milliseconds mLockTimeout;
};
