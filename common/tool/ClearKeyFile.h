#pragma once

#include <QString>

// An Orka account's private key in clear on disk, for the one transfer-tool call that reads it
// ("--pvt-key="). The object owns the file and removes it when it goes out of scope, so that no
// return path of the call leaves the key behind. The file is the user's alone (mode 0600, in a
// folder of mode 0700).
//
// A key file made from the stored key has a unique name, so two calls started in the same second
// never share or remove each other's file, and its name carries the program that wrote it: at
// start a program removes only what it left itself after a crash or kill -9, never the key of a
// run another program is doing.
class ClearKeyFile {
public:
    enum class Owner { Application, Daemon };

    // Holds no file.
    ClearKeyFile() = default;
    ~ClearKeyFile();
    ClearKeyFile(ClearKeyFile&& other) noexcept;
    ClearKeyFile& operator=(ClearKeyFile&& other) noexcept;
    ClearKeyFile(const ClearKeyFile&) = delete;
    ClearKeyFile& operator=(const ClearKeyFile&) = delete;

    // The user's stored key, unscrambled, in a new file beside it. No file for a user name that
    // cannot be a folder name, when no key is stored or when the file cannot be written.
    static ClearKeyFile forStoredKey(const QString& user, Owner owner);
    // The key as the user typed it, written to the path (atomically); its folder is made when
    // missing. No file for an empty key or a failed write.
    static ClearKeyFile withKey(const QString& key, const QString& path);

    // "<application root>/<user>/K7M3Q9T2W5X1Z4B8", where the login stores the scrambled key
    // and every run reads it; empty for a user name that cannot be a folder name.
    static QString storedKeyPath(const QString& user);
    // The user's stored key, unscrambled; empty when there is none.
    static QString storedKey(const QString& user);
    // Removes the key files the owner's earlier process left in the users' folders of the
    // application root and, for the application, the temporary key file of every user, which
    // only the application writes.
    static void removeLeftovers(Owner owner);

    bool isNull() const { return mPath.isEmpty(); }
    // Empty when there is no file.
    QString path() const { return mPath; }
    // Removes the file now; the object then holds none.
    void remove();

private:
    explicit ClearKeyFile(const QString& path) : mPath(path) {}

    QString mPath;
};
