#pragma once

#include <QString>

// The key files of an Orka account's login: the scrambled private key the runs read
// (EncKeyPath), the keys remembered per typed user name (EncPrefKeyPath) and the key type per
// storage user (DefaultKeyPath). Every write is atomic with mode 0600 in folders of mode 0700,
// and every key is kept scrambled, never in clear.
class OrkaKeyFiles {
public:
    // The account's files, as the path table names them for the session's user.
    struct Paths {
        QString encKey;
        QString encPreference;
        QString defaultKey;
    };

    explicit OrkaKeyFiles(const Paths& paths) : mPaths(paths) {}

    // Stores the key typed at the login: remembered under the typed user name unless a key is
    // remembered for him already (the first one stays), and always as the account's stored key.
    // An empty key stores nothing.
    bool storeKey(const QString& typedUser, const QString& key) const;
    // The key type recorded for the storage user; the daemon reads "DEFAULT" there.
    bool writeEncType(const QString& type, const QString& user) const;
    // Without a stored key, the key remembered for the typed user name becomes the stored key.
    void restoreRememberedKey(const QString& typedUser) const;
    // A stored key of at least one byte.
    bool hasStoredKey() const;
    // Moves the key files of the older layout ("TSKey.txt") over the user's stored key; the old
    // file goes, so that no second copy of the key stays behind.
    void moveEncDetailsForUser(const QString& user) const;

private:
    const Paths mPaths;
};
