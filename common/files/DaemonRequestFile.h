#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

// The request file through which the programs that change an account (the daemon's backup
// runs, the application's backups, restores, deletes, quota recalculation, disconnect and
// listing) ask the daemon to bring the account's file-list database up to date:
// {"Users": [account user names, in filing order, each once], <user>: {"OpCode": code,
// "backupset": [paths]}}, the per-user entry only for "bckp" and "dscn".
//
// Every change is made under the file's advisory lock, on what the file holds at that moment,
// and written whole (atomically, never through a symbolic link), since the application changes
// the same file. A file that exists but cannot be read holds no request the daemon can act on,
// and is never written over: taking a user out of it is refused, and a new request first sets
// it aside as "<file>.damaged" (see AtomicFile), so that no queued work is destroyed. Names that could leave
// a folder never enter the queue, and the daemon's poll takes them out of it.
class DaemonRequestFile {
public:
    // Busy: another program held the file's lock for the whole wait.
    enum class Filing { Filed, AlreadyListed, Refused, Busy, Failed };
    struct Request {
        QString opCode;
        QStringList backupSet;
    };

    // The daemon holds the lock only for one read and one write of a small file.
    static constexpr std::chrono::milliseconds kDefaultLockWait{10000};

    // A lock wait of zero tries the lock once: a window thread must not wait for it.
    explicit DaemonRequestFile(const QString& path, std::chrono::milliseconds lockWait = kDefaultLockWait);
    // The configured path (BGFilePath).
    static QString path();

    static bool isKnownOpCode(const QString& code);
    bool exists() const;

    // Files a request: the user goes to the end of "Users" and, for "bckp" and "dscn", his entry
    // becomes {"OpCode", "backupset"}. A user already listed leaves the file untouched, so his
    // first request stays in force until he has been handled. An unknown code or a name that
    // could leave a folder is refused and traced.
    Filing fileRequest(const QString& user, const QString& code, const QStringList& backupSet);
    // Takes every occurrence of the user out of "Users"; his per-user entry stays. The file is
    // written (made when missing). False when it could not be, or could not be read.
    bool removeUser(const QString& user);
    // The users waiting, in order. Entries that are not names a folder may hold are traced and
    // taken out of the file, so that they never block the queue.
    QStringList pendingUsers();
    // The user's per-user entry: his code and the paths of his backup set (entries that are no
    // text left out); empty when he has none or it is not a dictionary.
    Request entryForUser(const QString& user) const;

private:
    QString mPath;
    std::chrono::milliseconds mLockWait;
};
