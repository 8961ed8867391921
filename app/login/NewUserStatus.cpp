/*
 * Finds out whether an account counts as new and keeps the result in the session and the
 * login-details file. The caller goes through knownWithoutAsking, then ask, then record; only the
 * first and last touch the session, which lets the request in between run on another thread.
 */
#include "NewUserStatus.h"

#include "DictionaryFile.h"
#include "ServiceHosts.h"
#include "TSLogger.h"

#include <QDateTime>

namespace {

const QString kNewUser = QStringLiteral("New User");
constexpr int kAttempts = 2;

} // namespace

std::optional<bool> NewUserStatus::fromReply(const QByteArray& reply) {
    const QStringList words = QString::fromUtf8(reply).split(' ');
    if (words.size() != 3 && words.size() != 4)
        return std::nullopt;
    const QString stamp = words.at(2) + ' ' + (words.size() > 3 ? words.at(3) : QString());
    const QDateTime read = QDateTime::fromString(stamp.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!read.isValid())
        return std::nullopt;
    // The text is read without a zone and then taken as UTC, while the reference is local
    // midnight; the comparison is between moments in time. On a computer two hours ahead of UTC
    // the reference is 22:00 UTC on 23 June, so an account created at 22:30 UTC that day counts as
    // new.
    const QDateTime created(read.date(), read.time(), Qt::UTC);
    // The reference day begins in the computer's own zone, as it always has.
    const QDateTime reference(QDate(2010, 6, 24), QTime(0, 0), Qt::LocalTime);
    return created >= reference;
}

bool NewUserStatus::knownWithoutAsking(AccountSession& session, const QString& loginDetailsPath) {
    const DictionaryFile file(loginDetailsPath);
    if (!file.exists())
        return true;
    if (file.read().value(kNewUser).toString() == QLatin1String("YES"))
        session.mIsNewUser = true;
    // A flag that was already true in the session also settles the matter, even when the file does
    // not say "YES".
    return session.mIsNewUser;
}

std::optional<bool> NewUserStatus::ask(AccountRequests& requests, const QString& mainServer,
                                       const QString& storageUser) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The body is trimmed first because a space at either end would add an empty word and
        // spoil the count in fromReply.
        const std::optional<bool> isNew = fromReply(
            requests.userStatus(ServiceHosts::userStatusHostFor(mainServer), storageUser).body.trimmed());
        if (isNew)
            return isNew;
        TSLogger::logInteractiveTrace(QStringLiteral("The user status answer could not be read"));
    }
    return std::nullopt;
}

void NewUserStatus::record(AccountSession& session, const QString& loginDetailsPath,
                           std::optional<bool> isNew) {
    // Without a readable answer the error flag is set, the other three are cleared, and the file
    // keeps its earlier status.
    if (!isNew) {
        session.mIsOrkaUserError = false;
        session.mIsNewUser = false;
        session.mIsOrkaUser = false;
        session.mIsNewUserError = true;
        return;
    }
    session.mIsNewUser = *isNew;
    session.mIsNewUserError = false;
    DictionaryFile(loginDetailsPath).change([&isNew](QVariantMap& stored) {
        stored.insert(kNewUser, *isNew ? QStringLiteral("YES") : QStringLiteral("NO"));
        return true;
    });
}
