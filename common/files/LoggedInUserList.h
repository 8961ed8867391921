#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

class FileLock;

// The list of the account names that logged in through the application, one a line: the
// application adds a name at an account's first login, the daemon warns each listed account
// that has no scheduled job and takes out an account it refused. Both change the list under the
// advisory lock of "<file>.lock" on what the file holds at that moment, and a name is a whole
// line: "bob" is a name of its own beside "bobby".
class LoggedInUserList {
public:
    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    explicit LoggedInUserList(const QString& path,
                              std::chrono::milliseconds lockTimeout = defaultLockTimeout);

    // The listed names, empty lines left out; none when the file is missing or unreadable.
    QStringList names() const;
    bool contains(const QString& name) const;
    // Adds the name as a line of its own unless it is listed: a missing or unreadable file
    // becomes just the name, an existing one gets "\n" and the name (an empty file thus a line
    // break before it). False, with the reason, when the list could not be changed.
    bool add(const QString& name, QString* error = nullptr) const;
    // Takes every line that is the name out of the list; a missing file stays missing.
    bool remove(const QString& name, QString* error = nullptr) const;

private:
    bool lock(FileLock& lock, QString* error) const;

    QString mPath;
    std::chrono::milliseconds mLockTimeout;
};
