#pragma once

#include <QList>
#include <QString>

// The paths the programs share are named by configuration keys whose values are formats: each
// "%@" is filled, in order, with the desktop user, the home folder, the account user or a number
// the caller adds later. Which of these a key's places take is a property of the key, not of the
// program, so that the daemon, the monitor and the application, each with its own index table,
// resolve one key to one file.
class ConfiguredPath {
public:
    enum class Slot { DesktopUser, Home, Account, Number };

    // The values a program has for the places. A program that fills a place later passes the
    // placeholder itself ("%@" for the account, "%d" for a number).
    struct Fillers {
        QString desktopUser;
        QString home;
        QString account;
        QString number = QStringLiteral("%d");
    };

    // The places of the key's value, in order.
    static QList<Slot> slotsOf(const QString& key);
    static bool takesAccount(const QString& key);
    // The key's configured value with its places filled.
    static QString resolve(const QString& key, const Fillers& fillers);
};
