/*
 * Keeps a queue of users in a property-list dictionary, with a code and paths beside some of them.
 * fileRequest appends a user, pendingUsers hands out the queue, entryForUser gives a user's
 * details and removeUser ends his turn. The three methods that can write take the file's lock
 * first and then read through readRequests, so each works on current contents; plain readings take
 * no lock. Until removeUser has succeeded, further requests for the same user are answered with
 * AlreadyListed.
 */
#include "DaemonRequestFile.h"

#include "AtomicFile.h"
#include "DictionaryFile.h"
#include "FileLock.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"

#include <QFileInfo>
#include <QVariantList>

#include <algorithm>
#include <chrono>

namespace {

const QString kUsers = QStringLiteral("Users");
const QString kOpCode = QStringLiteral("OpCode");
const QString kBackupSet = QStringLiteral("backupset");

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

bool carriesEntry(const QString& code) {
    return code == QLatin1String("bckp") || code == QLatin1String("dscn");
}

// A name that could leave the folder it names no user.
bool isSafeUserName(const QString& user) {
    // Dots are refused only as the whole name: "a..b" passes, while "../x" fails by its slash.
    return !user.isEmpty() && user != QLatin1String(".") && user != QLatin1String("..") &&
           !user.contains(QLatin1Char('/')) && !user.contains(QChar(0));
}

bool isQueueableName(const QVariant& entry) {
    // The type is tested first, because toString would turn a number such as 42 into the
    // acceptable name "42".
    return entry.typeId() == QMetaType::QString && isSafeUserName(entry.toString());
}

// The file as it stands. readable is false when a file is there that cannot be read: the
// requests it may hold are never written over. An empty file holds nothing to keep.
struct Requests {
    bool readable = true;
    QVariantMap entries;
};

Requests readRequests(const QString& path) {
    // Read as every shared dictionary is, within the size bound of such files.
    const DictionaryFile::Contents contents = DictionaryFile(path).load();
    // A missing file comes through here too, as readable with no entries, so the first request can
    // create it.
    if (contents.status != DictionaryFile::Status::Unreadable)
        return {true, contents.values};
    const QFileInfo file(path);
    // A regular file of zero bytes counts as readable and empty, so filing goes on without setting
    // it aside. A symbolic link gets no such treatment and stays unreadable.
    if (file.isFile() && !file.isSymLink() && file.size() == 0)
        return {};
    trace(QString("The request file %1 cannot be read; the requests it holds are left in it").arg(path));
    return {false, {}};
}

// A new request must not wait on requests nobody can read: the file is kept as it is under
// another name and a fresh one started.
bool setAsideForAFreshStart(const QString& path) {
    const QString aside = AtomicFile::setAside(path);
    // An empty name means that nothing was moved; the caller must then not write to the path.
    if (aside.isEmpty())
        return false;
    trace(
        QString("The request file that could not be read is kept as %1; a fresh one is started").arg(aside));
    return true;
}

} // namespace

DaemonRequestFile::DaemonRequestFile(const QString& path, std::chrono::milliseconds lockWait)
    : mPath(path), mLockWait(lockWait) {}

QString DaemonRequestFile::path() {
    return TSLocalizedString(QStringLiteral("BGFilePath"));
}

bool DaemonRequestFile::isKnownOpCode(const QString& code) {
    static const QStringList codes{"bckp", "delt", "rstr", "dscn", "quta", "list"};
    return codes.contains(code);
}

bool DaemonRequestFile::exists() const {
    return QFileInfo::exists(mPath);
}

DaemonRequestFile::Filing DaemonRequestFile::fileRequest(const QString& user, const QString& code,
                                                         const QStringList& backupSet) {
    if (!isSafeUserName(user) || !isKnownOpCode(code)) {
        trace(QString("A file-list request (%1) for the user \"%2\" was refused").arg(code, user));
        return Filing::Refused;
    }
    // Stays in scope until the method returns, so that the duplicate check and the write rest on
    // the same contents; without it, a request filed by another program in between would be lost.
    FileLock lock(mPath);
    QString error;
    const FileLock::Result locked = lock.lock(mLockWait, nullptr, &error);
    // A try that does not wait is tried again by its caller, who says how it ended.
    if (locked == FileLock::Result::TimedOut && mLockWait == std::chrono::milliseconds::zero())
        return Filing::Busy;
    if (locked != FileLock::Result::Acquired) {
        trace(QString("The file-list request (%1) could not be filed: the request file stays locked %2")
                  .arg(code, error));
        // A timeout that gets here followed a real wait, so it is traced above, yet the caller
        // still sees Busy and can tell contention from a failure of the lock itself.
        return locked == FileLock::Result::TimedOut ? Filing::Busy : Filing::Failed;
    }
    const Requests stored = readRequests(mPath);
    // The file is set aside only when it was unreadable. The entries are then empty, so the file
    // written below holds this request alone.
    if (!stored.readable && !setAsideForAFreshStart(mPath)) {
        trace(QString("The file-list request (%1) could not be filed: the request file could not be read "
                      "nor set aside")
                  .arg(code));
        return Filing::Failed;
    }
    QVariantMap requests = stored.entries;
    QVariantList users = requests.value(kUsers).toList();
    // The code of the later request is dropped as well: with "bob" waiting for "bckp", filing
    // "quta" for him changes neither his entry nor his place.
    if (users.contains(user))
        return Filing::AlreadyListed;
    users.append(user);
    requests[kUsers] = users;
    // Replaces the whole entry that an earlier request may have left, since removeUser does not
    // delete it. The other codes write just the name.
    if (carriesEntry(code))
        requests[user] =
            QVariantMap{{kOpCode, code}, {kBackupSet, QVariantList(backupSet.cbegin(), backupSet.cend())}};
    if (!PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error)) {
        trace(QString("The file-list request (%1) could not be written: %2").arg(code, error));
        return Filing::Failed;
    }
    return Filing::Filed;
}

bool DaemonRequestFile::removeUser(const QString& user) {
    FileLock lock(mPath);
    QString error;
    if (lock.lock(mLockWait, nullptr, &error) != FileLock::Result::Acquired) {
        trace(QString("The user %1 could not be taken out of the request file %2").arg(user, error));
        return false;
    }
    const Requests stored = readRequests(mPath);
    // Nothing is set aside here, unlike in fileRequest: there is no new request to save, and the
    // damaged file may still hold others.
    if (!stored.readable) {
        trace(
            QString("The user %1 was not taken out of the request file, which could not be read").arg(user));
        return false;
    }
    QVariantMap requests = stored.entries;
    QVariantList users = requests.value(kUsers).toList();
    // The number removed is not looked at, so the write below follows even when the user was not
    // listed.
    users.removeAll(user);
    requests[kUsers] = users;
    if (PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error))
        return true;
    trace(QString("The user %1 could not be taken out of the request file: %2").arg(user, error));
    return false;
}

QStringList DaemonRequestFile::pendingUsers() {
    const QVariantList listed = readRequests(mPath).entries.value(kUsers).toList();
    // The usual poll ends here without the lock, also for a missing or empty list, for which
    // all_of is true. Only an unusable entry leads to the locked rewrite below.
    if (std::all_of(listed.cbegin(), listed.cend(), isQueueableName)) {
        QStringList users;
        for (const QVariant& user : listed)
            users << user.toString();
        return users;
    }
    FileLock lock(mPath);
    QString error;
    if (lock.lock(mLockWait, nullptr, &error) != FileLock::Result::Acquired) {
        trace(QString("The request file stays locked %1").arg(error));
        return {};
    }
    // Read again, because the list may have changed between the first look and getting the lock;
    // writing back the earlier reading would undo that change.
    const Requests stored = readRequests(mPath);
    if (!stored.readable)
        return {};
    QVariantMap requests = stored.entries;
    QVariantList kept;
    QStringList users;
    for (const QVariant& entry : requests.value(kUsers).toList()) {
        if (!isQueueableName(entry)) {
            trace(
                QString("The request file names no user here: \"%1\"; it is skipped").arg(entry.toString()));
            continue;
        }
        kept << entry;
        users << entry.toString();
    }
    requests[kUsers] = kept;
    // A failed write is only traced: the usable names are still returned, and the bad entries are
    // met again at the next call.
    if (!PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error))
        trace(QString("The request file could not be written: %1").arg(error));
    return users;
}

DaemonRequestFile::Request DaemonRequestFile::entryForUser(const QString& user) const {
    // A missing user or a value of another type turns into an empty map here, which yields an
    // empty code and no paths.
    const QVariantMap entry = readRequests(mPath).entries.value(user).toMap();
    Request request{entry.value(kOpCode).toString(), {}};
    // A stored list of "/a", 5, "/b" gives "/a" and "/b".
    for (const QVariant& path : entry.value(kBackupSet).toList())
        if (path.typeId() == QMetaType::QString)
            request.backupSet << path.toString();
    return request;
}
