#pragma once

#include <QString>

// How the programs fill the "%@" places of a configured path, key by key: with the console
// user's short name, the home folder, the account name, or a place kept for a later fill. The
// daemon and the uninstaller must fill a key alike, or the uninstaller misses the daemon's files
// (a home folder's place filled with a short name gives a relative path).
class PathKeyFill {
public:
    enum class Form {
        Plain,
        Console,
        Home,
        Account,
        ConsoleAccount,
        AccountStandardised,
        KeptPlaceholder,
        HomeKept,
        AccountKeptNumber,
        Empty
    };

    // What fills the places. Names that could leave their folder ("", ".", "..", a "/" or NUL)
    // must already have been replaced by "" (see PathTemplate::isPlainName).
    struct Values {
        QString console;
        QString account;
        QString home;
    };

    static QString fill(Form form, const QString& value, const Values& values);
};
