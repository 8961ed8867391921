/*
 * Answers lookups that need only an e-mail address or a user name. The two e-mail endpoints share
 * one search over the accounts and differ in how they word no match, one match and several. The
 * other two find a single account and return a value stored with it, or a default when it has
 * none.
 */
#include "AccountLookupHandler.h"

namespace {

const QString kDefaultCreation = QStringLiteral("2011-03-14 09:30:00");

} // namespace

// The name an account logs in with: its brand-A service user when it has one.
QStringList AccountLookupHandler::namesForAddress(const ServiceRequest& request) const {
    const QString address = request.value("email").value_or(QString());
    QStringList names;
    // An account without an e-mail reads as an empty string, so without this return an empty
    // address would match each such account.
    if (address.isEmpty())
        return names;
    for (const StandinAccount& account : mAccounts.all())
        if (account.values().value("email").toString().compare(address, Qt::CaseInsensitive) == 0)
            names << (account.serviceUser().isEmpty() ? account.user() : account.serviceUser());
    return names;
}

ServiceReply AccountLookupHandler::emailUsersOfNorvane(const ServiceRequest& request) const {
    const QStringList names = namesForAddress(request);
    return ServiceReply::text(names.isEmpty() ? QByteArray("Not found\n")
                                              : (names.join(' ') + '\n').toUtf8());
}

ServiceReply AccountLookupHandler::emailUserOfTessary(const ServiceRequest& request) const {
    const QStringList names = namesForAddress(request);
    // Two accounts sharing an address are an error here, while the other brand's endpoint lists
    // both names.
    if (names.size() > 1)
        return ServiceReply::text("ERROR: too many rows\n");
    // No match is an empty body, without even a line end.
    return ServiceReply::text(names.isEmpty() ? QByteArray() : (names.first() + '\n').toUtf8());
}

ServiceReply AccountLookupHandler::userStatus(const ServiceRequest& request) const {
    const std::optional<StandinAccount> account = mAccounts.find(request.value("user").value_or(QString()));
    if (!account)
        return ServiceReply::text("Invalid account.\n");
    const QString created = account->values().value("created", kDefaultCreation).toString();
    // The word "active" is fixed and does not follow the account's state. Passing both texts to
    // one arg call keeps a "%2" inside the user name from being replaced.
    return ServiceReply::text(QString("%1 active %2\n").arg(account->user(), created).toUtf8());
}

ServiceReply AccountLookupHandler::subAccountRoot(const ServiceRequest& request) const {
    const std::optional<StandinAccount> account = mAccounts.find(request.value("user").value_or(QString()));
    if (!account)
        return ServiceReply::text("Invalid account.\n");
    const QString root = account->values().value("subAccountRoot", "/home/" + account->user()).toString();
    return ServiceReply::text((root + '\n').toUtf8());
}
