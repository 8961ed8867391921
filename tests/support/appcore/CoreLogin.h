#pragma once

#include <QString>

class DistributedNotificationCenter;
class NorvaneforMacController;
class QObject;

// The application's core as its login controller leaves it after a login to an account of the
// stand-in world, without the login's windows: the session filled, the first login already past,
// the computer's own folder switched off and the tunnel set. The tests and benches that start
// runs from the core log in through it; the account itself is put into the world beforehand.
class CoreLogin {
public:
    CoreLogin(const QString& user, const QString& password);

    // An Orka account rather than a classic one.
    CoreLogin& orka(bool on);
    // The account's own encryption key, stored as the key's window stores it; without one the
    // account uses the default key.
    CoreLogin& privateKey(const QString& key);
    // Whether the runs go through the SSL tunnel; they do not unless asked.
    CoreLogin& tunnel(bool on);

    // The controller under the owner, logged in; null when the login's end was refused.
    NorvaneforMacController* logIn(DistributedNotificationCenter& center, QObject* owner) const;
    // Whether the login's own jobs (the listing, the quota) ended within the time, so that what
    // follows is not measured or raced against them.
    static bool jobsEnded(const NorvaneforMacController& shell, int milliseconds = 60000);

private:
    QString mUser;
    QString mPassword;
    bool mOrka = false;
    QString mPrivateKey;
    bool mTunnel = false;
};
