/*
 * Keeps a queue of account names in a property list: the "Users" array holds the names, and a
 * dictionary under a user's own key holds the details of some requests. Changes follow one path:
 * take the lock, read the file afresh, alter the map and write the whole map back, which preserves
 * keys this code does not touch. Plain reads take no lock. Failures are traced and reported
 * through the result.
 */
#include "DaemonRequestFile.h"

#include "FileListPaths.h"
#include "FileLock.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"

#include <QFileInfo>
#include <QVariantList>

#include <algorithm>
#include <chrono>

namespace {

// The application holds the lock only for one read and one write of a small file.
constexpr std::chrono::seconds kLockWait{10};

const QString kUsers = QStringLiteral("Users");

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

bool carriesEntry(const QString& code) {
    return code == QLatin1String("bckp") || code == QLatin1String("dscn");
}

// The type is tested first because toString() would also turn a number such as 501 into text.
bool isQueueableName(const QVariant& entry) {
    return entry.typeId() == QMetaType::QString && FileListPaths::isSafeUserName(entry.toString());
}

// The file as it stands; a file that exists but cannot be read is said in the trace.
QVariantMap readRequests(const QString& path) {
    const QVariant contents = PropertyList::read(path);
    if (contents.typeId() == QMetaType::QVariantMap)
        return contents.toMap();
    // A missing or zero-length file has size 0 and counts as an ordinary empty queue, so only
    // content that is not a dictionary is traced.
    if (QFileInfo(path).size() > 0)
        trace(QString("The request file %1 cannot be read; it is taken as empty").arg(path));
    return {};
}

} // namespace

DaemonRequestFile::DaemonRequestFile(const QString& path) : mPath(path) {}

bool DaemonRequestFile::isKnownOpCode(const QString& code) {
    static const QStringList codes{"bckp", "delt", "rstr", "dscn", "quta", "list"};
    return codes.contains(code);
}

bool DaemonRequestFile::exists() const {
    return QFileInfo::exists(mPath);
}

DaemonRequestFile::Filing DaemonRequestFile::fileRequest(const QString& user, const QString& code,
                                                         const QStringList& backupSet) {
    // Checked before locking, so a refused request neither waits nor touches the file.
    if (!FileListPaths::isSafeUserName(user) || !isKnownOpCode(code)) {
        trace(QString("A file-list request (%1) for the user \"%2\" was refused").arg(code, user));
        return Filing::Refused;
    }
    FileLock lock(mPath);
    QString error;
    if (lock.lock(kLockWait, nullptr, &error) != FileLock::Result::Acquired) {
        trace(QString("The file-list request (%1) could not be filed: the request file stays locked %2")
                  .arg(code, error));
        return Filing::Failed;
    }
    // Read only once the lock is held; an earlier copy could overwrite a request filed in the
    // meantime.
    QVariantMap requests = readRequests(mPath);
    QVariantList users = requests.value(kUsers).toList();
    // A name is queued once. A second request for a listed user writes nothing, so the entry
    // stored with the first one stands.
    if (users.contains(user))
        return Filing::AlreadyListed;
    users.append(user);
    requests[kUsers] = users;
    // Other codes add just the name, and an entry already stored under the user's key stays as it
    // is.
    if (carriesEntry(code))
        requests[user] =
            QVariantMap{{"OpCode", code}, {"backupset", QVariantList(backupSet.cbegin(), backupSet.cend())}};
    if (!PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error)) {
        trace(QString("The file-list request (%1) could not be written: %2").arg(code, error));
        return Filing::Failed;
    }
    return Filing::Filed;
}

bool DaemonRequestFile::removeUser(const QString& user) {
    FileLock lock(mPath);
    QString error;
    if (lock.lock(kLockWait, nullptr, &error) != FileLock::Result::Acquired) {
        trace(QString("The user %1 could not be taken out of the request file %2").arg(user, error));
        return false;
    }
    QVariantMap requests = readRequests(mPath);
    QVariantList users = requests.value(kUsers).toList();
    // Takes out every occurrence of the name but leaves the user's own entry, so entryForUser()
    // can still answer afterwards.
    users.removeAll(user);
    requests[kUsers] = users;
    if (PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error))
        return true;
    trace(QString("The user %1 could not be taken out of the request file: %2").arg(user, error));
    return false;
}

QStringList DaemonRequestFile::pendingUsers() {
    const QVariantList listed = readRequests(mPath).value(kUsers).toList();
    // An empty list passes too, so the lock and the rewrite are needed only when some entry must
    // be dropped.
    if (std::all_of(listed.cbegin(), listed.cend(), isQueueableName)) {
        QStringList users;
        for (const QVariant& user : listed)
            users << user.toString();
        return users;
    }
    FileLock lock(mPath);
    QString error;
    if (lock.lock(kLockWait, nullptr, &error) != FileLock::Result::Acquired) {
        trace(QString("The request file stays locked %1").arg(error));
        return {};
    }
    // The file may have changed between the unlocked read and the lock, so the filtering starts
    // from a fresh copy.
    QVariantMap requests = readRequests(mPath);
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
    if (!PropertyList::write(mPath, requests, PropertyList::Format::Xml, &error))
        trace(QString("The request file could not be written: %1").arg(error));
    return users;
}

QVariantMap DaemonRequestFile::entryForUser(const QString& user) const {
    return readRequests(mPath).value(user).toMap();
}
