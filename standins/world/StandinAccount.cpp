/*
 * Gives typed access to one account's dictionary of plain values. The getters here look their key
 * up in the map on every call, so a value written by a setter is seen at once by the next getter
 * and by values(). A missing key reads as empty text, 0 or false unless the getter chooses another
 * default, and where absence has its own meaning the getter returns an optional. Changes stay in
 * this object until its values() are put back into the accounts table, as StandinAccountStore
 * does.
 */
#include "StandinAccount.h"

StandinAccount::StandinAccount(const QString& user, const QVariantMap& values)
    : mUser(user), mValues(values) {}

QString StandinAccount::password() const {
    return mValues.value("password").toString();
}

// Only the exact text "orka" gives Orka; a missing value, or one in another case such as "Orka",
// reads as Classic.
StandinAccount::Kind StandinAccount::kind() const {
    return mValues.value("kind").toString() == "orka" ? Kind::Orka : Kind::Classic;
}

// An unknown or missing text falls through to Active, so an entry needs no "state" key to be a
// working account.
StandinAccount::State StandinAccount::state() const {
    const QString state = mValues.value("state").toString();
    if (state == "cancelled")
        return State::Cancelled;
    if (state == "expired")
        return State::Expired;
    if (state == "maintenance")
        return State::Maintenance;
    return State::Active;
}

QString StandinAccount::storageServer() const {
    return mValues.value("storageServer").toString();
}

// A missing key converts to 0, which is the value for no limit.
qint64 StandinAccount::quotaBytes() const {
    return mValues.value("quotaBytes").toLongLong();
}

QString StandinAccount::privateKey() const {
    return mValues.value("privateKey").toString();
}

bool StandinAccount::protocolMismatch() const {
    return mValues.value("protocolMismatch").toBool();
}

bool StandinAccount::readOnly() const {
    return mValues.value("readOnly").toBool();
}

qint64 StandinAccount::linkRateKBps() const {
    return mValues.value("linkRateKBps").toLongLong();
}

qint64 StandinAccount::answerDelayMs() const {
    return mValues.value("answerDelayMs").toLongLong();
}

qint64 StandinAccount::deleteDelayMs() const {
    return mValues.value("deleteDelayMs").toLongLong();
}

QString StandinAccount::changeReply() const {
    return mValues.value("changeReply").toString();
}

void StandinAccount::setPassword(const QString& password) {
    mValues["password"] = password;
}

void StandinAccount::setKind(Kind kind) {
    mValues["kind"] = kind == Kind::Orka ? QStringLiteral("orka") : QStringLiteral("classic");
}

void StandinAccount::setState(State state) {
    // Indexed by the enumerator's value, so the order must stay that of State: Expired is 2 and
    // gives "expired". A new state needs its name here and its own test in state().
    static const char* const names[] = {"active", "cancelled", "expired", "maintenance"};
    mValues["state"] = QString::fromLatin1(names[static_cast<int>(state)]);
}

void StandinAccount::setStorageServer(const QString& host) {
    mValues["storageServer"] = host;
}

void StandinAccount::setQuotaBytes(qint64 bytes) {
    mValues["quotaBytes"] = bytes;
}

void StandinAccount::setPrivateKey(const QString& key) {
    // The default key is told by absence, so an empty key removes the entry rather than storing an
    // empty text.
    if (key.isEmpty())
        mValues.remove("privateKey");
    else
        mValues["privateKey"] = key;
}

void StandinAccount::setProtocolMismatch(bool mismatch) {
    mValues["protocolMismatch"] = mismatch;
}

void StandinAccount::setLinkRateKBps(qint64 rate) {
    mValues["linkRateKBps"] = rate;
}

QString StandinAccount::serviceUser() const {
    return mValues.value("serviceUser").toString();
}

QString StandinAccount::servicePassword() const {
    return mValues.value("servicePassword").toString();
}

// An explicit "acctype" wins, whatever it says. Without one the type follows from the other
// values: an Orka account gives "TSSYNC" even with a service user, a classic one gives "NORVANE"
// with a service user and "TSWIN" without.
QString StandinAccount::accountType() const {
    const QString type = mValues.value("acctype").toString();
    if (!type.isEmpty())
        return type;
    if (kind() == Kind::Orka)
        return QStringLiteral("TSSYNC");
    return serviceUser().isEmpty() ? QStringLiteral("TSWIN") : QStringLiteral("NORVANE");
}

QString StandinAccount::plan() const {
    const QString plan = mValues.value("plan").toString();
    return plan.isEmpty() ? QStringLiteral("Personal") : plan;
}

// Tells a stored 0 from no entry at all, which quotaUsedBytes() cannot: it returns 0 for both.
bool StandinAccount::hasQuotaUsedBytes() const {
    return mValues.contains("quotaUsedBytes");
}

qint64 StandinAccount::quotaUsedBytes() const {
    return mValues.value("quotaUsedBytes").toLongLong();
}

// Empty when the key is absent, so that a reported use of 0 bytes remains a value of its own.
std::optional<qint64> StandinAccount::detailsUsedBytes() const {
    if (!mValues.contains("detailsUsedBytes"))
        return std::nullopt;
    return mValues.value("detailsUsedBytes").toLongLong();
}

QString StandinAccount::mainServer() const {
    return mValues.value("mainServer").toString();
}

QString StandinAccount::quotaServer() const {
    return mValues.value("quotaServer").toString();
}

bool StandinAccount::windowsUser() const {
    return mValues.value("windowsUser").toBool();
}

bool StandinAccount::subAccount() const {
    return mValues.value("subAccount").toBool();
}

bool StandinAccount::snapshotsEnabled() const {
    return mValues.value("snapshotsEnabled").toBool();
}

// The one flag that is true when absent; only a stored false turns it off.
bool StandinAccount::encryptionConfigured() const {
    return mValues.value("encryptionConfigured", true).toBool();
}

void StandinAccount::setText(const QString& key, const QString& value) {
    if (value.isEmpty())
        mValues.remove(key);
    else
        mValues[key] = value;
}

// Stores false as an entry instead of removing the key, which "encryptionConfigured" depends on,
// since its absence reads as true.
void StandinAccount::setFlag(const QString& key, bool value) {
    mValues[key] = value;
}

void StandinAccount::setQuotaUsedBytes(qint64 bytes) {
    mValues["quotaUsedBytes"] = bytes;
}

QString StandinAccount::quotaText() const {
    return mValues.value("quotaText").toString();
}

QString StandinAccount::lie() const {
    return mValues.value("lie").toString();
}

QString StandinAccount::fault() const {
    return mValues.value("fault").toString();
}

// No value means no limit on the failing transfers, while a stored 0 is a count that has run out.
std::optional<qint64> StandinAccount::faultCount() const {
    if (!mValues.contains("faultCount"))
        return std::nullopt;
    return mValues.value("faultCount").toLongLong();
}

std::optional<int> StandinAccount::faultExitCode() const {
    if (!mValues.contains("faultExitCode"))
        return std::nullopt;
    return mValues.value("faultExitCode").toInt();
}

QString StandinAccount::faultOutput() const {
    return mValues.value("faultOutput").toString();
}

void StandinAccount::setFaultCount(qint64 count) {
    mValues["faultCount"] = count;
}

// The four keys go together, because a count, exit status or output choice left behind would apply
// to the next fault that is set.
void StandinAccount::clearFault() {
    for (const char* key : {"fault", "faultCount", "faultExitCode", "faultOutput"})
        mValues.remove(QString::fromLatin1(key));
}
