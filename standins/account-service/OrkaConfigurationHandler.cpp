/*
 * Sets the encryption choice of an Orka account after a login with its storage name. choose()
 * holds the rules and runs inside the account store's update; its refusal text, if there is one,
 * becomes the reply. Refusals are sent as ordinary text replies, so the client has to read the
 * wording.
 */
#include "OrkaConfigurationHandler.h"

#include "StandinAccountStore.h"

const QByteArray OrkaConfigurationHandler::kConfigured = "YOUR ACCOUNT IS CONFIGURED SUCCESSFULLY\n";

namespace {

// What the account's configuration becomes with the asked-for key; a refusal text otherwise.
QByteArray choose(StandinAccount& account, const QString& type, const QString& key) {
    if (type == QLatin1String("private")) {
        if (key.isEmpty())
            return "PRIVATE KEY IS MISSING\n";
        // Sending the same private key again is accepted, so a repeated request succeeds.
        if (account.hasPrivateKey() && account.privateKey() != key)
            return "ACCOUNT IS ALREADY CONFIGURED WITH ANOTHER KEY\n";
        account.setPrivateKey(key);
    } else if (type == QLatin1String("default")) {
        if (account.hasPrivateKey())
            return "ACCOUNT IS ALREADY CONFIGURED WITH A PRIVATE KEY\n";
    } else {
        return "INVALID ENCRYPTION TYPE\n";
    }
    account.setFlag("encryptionConfigured", true);
    return {};
}

} // namespace

ServiceReply OrkaConfigurationHandler::configure(const ServiceRequest& request) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("uid"), request.value("pwd"), ServiceAccounts::Names::StorageOnly);
    // An account of another kind gets the same answer as a failed login.
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn ||
        login.account.kind() != StandinAccount::Kind::Orka)
        return ServiceReply::text("INVALID USER ID OR PASSWORD\n");
    QByteArray refusal;
    StandinAccountStore store(mAccounts.storage());
    // The rules are checked against the entry the update hands over, not the copy from the login,
    // and the callback returns true only when nothing was refused.
    const bool written = store.update(login.account.user(), [&](StandinAccount& account) {
        refusal = choose(account, request.value("enctype").value_or(QString()),
                         request.value("pvtkey").value_or(QString()));
        return refusal.isEmpty();
    });
    if (!refusal.isEmpty())
        return ServiceReply::text(refusal);
    return ServiceReply::text(written ? kConfigured : QByteArray("CONFIGURATION COULD NOT BE SAVED\n"));
}
