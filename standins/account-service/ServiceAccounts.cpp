/*
 * Resolves user names to accounts and checks passwords against them. Login first finds the
 * account, through find() or straight from the store when only storage names count, and then picks
 * the password that belongs to the name used.
 */
#include "ServiceAccounts.h"

#include "StoredTotals.h"

ServiceAccounts::ServiceAccounts(const StandinStorage& storage) : mStorage(storage), mStore(storage) {}

std::optional<StandinAccount> ServiceAccounts::find(const QString& user) const {
    if (user.isEmpty())
        return std::nullopt;
    // Service names are tried before storage names, so a name that is both leads to the account
    // that has it as its service name.
    for (const StandinAccount& account : mStore.all()) {
        if (account.serviceUser() == user)
            return account;
    }
    return mStore.find(user);
}

ServiceAccounts::Login ServiceAccounts::logIn(const std::optional<QString>& user,
                                              const std::optional<QString>& password, Names names) const {
    Login login;
    if (!user || !password || user->isEmpty()) {
        login.outcome = Outcome::MissingParameter;
        return login;
    }
    std::optional<StandinAccount> account = names == Names::StorageOnly ? mStore.find(*user) : find(*user);
    if (!account) {
        login.outcome = Outcome::UnknownUser;
        return login;
    }
    login.account = *account;
    // With storage name "al" and service name "al2", asking as "al2" differs from user() and
    // selects the service password.
    login.asServiceUser = account->user() != *user;
    const QString expected = login.asServiceUser ? account->servicePassword() : account->password();
    // An account whose expected password is empty cannot log in, even with an empty password.
    login.outcome = !expected.isEmpty() && expected == *password ? Outcome::LoggedIn : Outcome::WrongPassword;
    return login;
}

// A store of its own: the service's reading store answers from the table as it was read.
bool ServiceAccounts::update(const QString& user, const std::function<bool(StandinAccount&)>& change) const {
    return StandinAccountStore(mStorage).update(user, change);
}

qint64 ServiceAccounts::usedBytes(const StandinAccount& account) const {
    return StoredTotals::of(mStorage, account).usedBytes;
}

qint64 ServiceAccounts::totalBytes(const StandinAccount& account) {
    // The cast to qint64 comes before the shift because 2^40 does not fit a 32-bit int.
    return account.quotaBytes() > 0 ? account.quotaBytes() : qint64(1) << 40;
}
