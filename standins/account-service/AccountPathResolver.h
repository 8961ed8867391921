#pragma once

#include "StandinAccount.h"
#include "StandinStorage.h"

#include <optional>

// Maps a path of an account ("/Documents/report.txt") onto the storage folder: the account's
// data folder, or, for a first component "BackUp_nightly.<n>_<storage user>" of an account with
// snapshots enabled, nightly snapshot n. Paths that could leave the account ("..", ".", NUL,
// empty components other than a trailing "/") resolve to nothing.
class AccountPathResolver {
public:
    AccountPathResolver(const StandinStorage& storage, const StandinAccount& account);

    std::optional<QString> resolve(const QString& accountPath) const;
    // "BackUp_nightly.<n>_<user>" for each snapshot n (1-9) present on disk, when enabled.
    QStringList snapshotFolderNames() const;

private:
    QString snapshotFolderName(int number) const;

    StandinStorage mStorage;
    StandinAccount mAccount;
};
