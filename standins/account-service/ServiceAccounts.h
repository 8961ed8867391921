#pragma once

#include "StandinAccount.h"
#include "StandinAccountStore.h"
#include "StandinStorage.h"

#include <functional>
#include <optional>

// The account service's view of the accounts table: who may log in with which name and
// password. An account answers to its storage user name with the storage password, and, when
// it has one, to its brand-A service user name with the service password (the daemon asks with
// either pair). Each lookup re-reads the table, so a test changes an account's state between
// requests by changing the file.
class ServiceAccounts {
public:
    enum class Outcome { LoggedIn, MissingParameter, UnknownUser, WrongPassword };
    enum class Names { StorageOrService, StorageOnly };

    struct Login {
        Outcome outcome = Outcome::MissingParameter;
        StandinAccount account;
        bool asServiceUser = false;
    };

    explicit ServiceAccounts(const StandinStorage& storage);

    Login logIn(const std::optional<QString>& user, const std::optional<QString>& password,
                Names names = Names::StorageOrService) const;
    // The account of a storage or service user name, without a password.
    std::optional<StandinAccount> find(const QString& user) const;
    QList<StandinAccount> all() const { return mStore.all(); }
    // Changes a storage user's entry under the table's lock (StandinAccountStore::update).
    bool update(const QString& user, const std::function<bool(StandinAccount&)>& change) const;
    // Stored "quotaUsedBytes", else the size of the account's stored files.
    qint64 usedBytes(const StandinAccount& account) const;
    // The quota to report: "quotaBytes", or 1 TiB for an account without a limit (0).
    static qint64 totalBytes(const StandinAccount& account);

    const StandinStorage& storage() const { return mStorage; }

private:
    StandinStorage mStorage;
    StandinAccountStore mStore;
};
