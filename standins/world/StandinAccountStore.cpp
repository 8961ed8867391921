/*
 * Keeps the accounts table, a property list that maps user names to account dictionaries and also
 * holds a few service-wide switches, and derives the rsync daemon's secrets and access rules from
 * it. Changes follow one path: take the lock file beside the table, read the table afresh, alter
 * it and write it back whole. Lookups take no lock and, depending on the reading mode, may answer
 * from a copy held in the store. Adding or removing an account also rewrites the daemon's files
 * while the lock is still held.
 */
#include "StandinAccountStore.h"

#include <algorithm>

#include "PrivateFolder.h"
#include "PropertyList.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

namespace {

// A password that cannot stand on one line of the secrets file is left out of it: that
// account then fails to log in through the daemon, as it should with a damaged entry.
bool fitsSecretsLine(const QString& password) {
    return !password.isEmpty() && !password.contains('\n') && !password.contains('\r') &&
           !password.contains(QChar(0));
}

// A name of the access rules must hold no separator of the list, nor a wildcard.
bool fitsAccessRule(const QString& user) {
    // A name such as "a,b" would be read as two names, and one with "*" would match other users
    // too.
    static const QString kRuleCharacters = QStringLiteral(",:*?[]@\\\r\n");
    return std::none_of(user.cbegin(), user.cend(),
                        [](QChar c) { return kRuleCharacters.contains(c) || c.isNull(); });
}

// Written only when its contents change, 0600: rsync refuses a secrets file that others may read.
bool writeDaemonFile(const QString& path, const QByteArray& contents, QString* error) {
    // A file that cannot be opened, for instance because it does not exist yet, counts as changed
    // and is written.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == contents)
        return true;
    if (!PrivateFolder::ensureParentOf(path)) {
        if (error)
            *error = "cannot create the rsync daemon's folder";
        return false;
    }
    // The new contents go to a temporary file that takes the final name only in commit(), so a
    // reader finds either the old file or the new one. Returning before that leaves the old file
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Set before commit(), so the secrets never stand under their final name with wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

StandinAccountStore::StandinAccountStore(const StandinStorage& storage, Reading reading)
    : mStorage(storage), mReading(reading) {}

// With OncePerStore the first call fills the copy and later calls reuse it, so changes made by
// other processes stay unseen. Code that must see the present table calls readTableNow() instead.
QVariantMap StandinAccountStore::readTable() const {
    if (mReading == Reading::EveryTime)
        return readTableNow();
    if (!mTable)
        mTable = readTableNow();
    return *mTable;
}

QVariantMap StandinAccountStore::readTableNow() const {
    return PropertyList::readDictionary(mStorage.accountsFile());
}

bool StandinAccountStore::writeTable(const QVariantMap& table, QString* error) {
    if (!PropertyList::write(mStorage.accountsFile(), table, PropertyList::Format::Xml, error))
        return false;
    // The copy follows only after a successful write, so later lookups through this store see its
    // own change and a failed write leaves them as they were.
    if (mReading == Reading::OncePerStore)
        mTable = table;
    return true;
}

std::optional<StandinAccount> StandinAccountStore::find(const QString& user) const {
    if (!StandinStorage::isUsableUserName(user))
        return std::nullopt;
    const QVariant entry = readTable().value(user);
    // The service-wide switches are top-level keys too, but hold numbers or text; the type check
    // keeps them from passing as accounts.
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return StandinAccount(user, entry.toMap());
}

QList<StandinAccount> StandinAccountStore::all() const {
    QList<StandinAccount> accounts;
    const QVariantMap table = readTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (StandinStorage::isUsableUserName(it.key()) && it.value().typeId() == QMetaType::QVariantMap)
            accounts.append(StandinAccount(it.key(), it.value().toMap()));
    }
    return accounts;
}

bool StandinAccountStore::put(const StandinAccount& account, QString* error) {
    if (!StandinStorage::isUsableUserName(account.user())) {
        if (error)
            *error = "unusable storage user name";
        return false;
    }
    // The folders come before the lock and the table entry, so that an account found in the table
    // already has its data folder.
    if (!PrivateFolder::ensure(mStorage.root()) ||
        !PrivateFolder::ensure(mStorage.dataFolder(account.user()))) {
        if (error)
            *error = "cannot create the account's data folder";
        return false;
    }
    QLockFile lock(mStorage.accountsFile() + ".lock");
    if (!lock.lock()) {
        if (error)
            *error = "cannot lock the accounts table";
        return false;
    }
    // Read under the lock and past the held copy; writing back an older table would undo what
    // another process has changed since. The lock is released when the function returns.
    QVariantMap table = readTableNow();
    table.insert(account.user(), account.values());
    // The secrets are built from the table just written, so this order matters. A failure in the
    // second step returns false although the account is already stored.
    return writeTable(table, error) && writeRsyncSecrets(error);
}

bool StandinAccountStore::remove(const QString& user, QString* error) {
    QLockFile lock(mStorage.accountsFile() + ".lock");
    if (!lock.lock()) {
        if (error)
            *error = "cannot lock the accounts table";
        return false;
    }
    QVariantMap table = readTableNow();
    table.remove(user);
    return writeTable(table, error) && writeRsyncSecrets(error);
}

// Runs the change on a fresh copy of the account while the lock is held, so a read-and-modify
// step, such as counting a value down, cannot interleave with another process. The change must not
// call put(), remove() or update() on the same storage, as they would wait for this very lock.
bool StandinAccountStore::update(const QString& user, const std::function<bool(StandinAccount&)>& change,
                                 QString* error) {
    QLockFile lock(mStorage.accountsFile() + ".lock");
    if (!lock.lock()) {
        if (error)
            *error = "cannot lock the accounts table";
        return false;
    }
    QVariantMap table = readTableNow();
    const QVariant entry = table.value(user);
    if (!StandinStorage::isUsableUserName(user) || entry.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = "no such account";
        return false;
    }
    StandinAccount account(user, entry.toMap());
    // False from the change means there is nothing to store: its edits are dropped, the table is
    // not written and the call still succeeds.
    if (!change(account))
        return true;
    table.insert(user, account.values());
    return writeTable(table, error);
}

bool StandinAccountStore::writeRsyncSecrets(QString* error) const {
    QByteArray secrets;
    // The rules are split on commas alone, so a name is taken whole; the first rule that
    // matches counts, so the read-only users come before everyone.
    QByteArray rules = "auth users = ,";
    // A classic read-only user "anna" with password "pw" adds the line "anna:pw" to the secrets
    // and makes the rules "auth users = , anna:ro, *". Orka accounts appear in neither file.
    for (const StandinAccount& account : all()) {
        if (account.kind() != StandinAccount::Kind::Classic || !fitsSecretsLine(account.password()))
            continue;
        secrets += account.user().toUtf8() + ':' + account.password().toUtf8() + '\n';
        if (account.readOnly() && fitsAccessRule(account.user()))
            rules += ' ' + account.user().toUtf8() + ":ro,";
    }
    rules += " *\n";
    return writeDaemonFile(mStorage.rsyncSecretsFile(), secrets, error) &&
           writeDaemonFile(mStorage.rsyncAccessFile(), rules, error);
}

// The table is replaced in one step, so a reading without the lock tells whether the switch is on;
// every connection asks, and only a switched-on table is worth the lock.
bool StandinAccountStore::takeConnectionToDrop() {
    if (readTableNow().value(kDropNextConnections).toLongLong() <= 0)
        return false;
    QLockFile lock(mStorage.accountsFile() + ".lock");
    if (!lock.lock())
        return false;
    // Read again under the lock, since another connection may have taken the last drop after the
    // first look. With a count of 2, two calls return true and leave 1, then 0; the third returns
    // false.
    QVariantMap table = readTableNow();
    const qint64 left = table.value(kDropNextConnections).toLongLong();
    if (left <= 0)
        return false;
    table.insert(kDropNextConnections, left - 1);
    // The connection counts as taken only if the lowered number was stored.
    return writeTable(table, nullptr);
}

// Read afresh even with OncePerStore, so a delay set while the store is in use applies from the
// next call. A missing or negative value gives 0.
int StandinAccountStore::replyDelaySeconds() const {
    return std::max(0, readTableNow().value(kReplyDelaySeconds).toInt());
}

QString StandinAccountStore::replyFault() const {
    return readTableNow().value(kReplyFault).toString();
}
