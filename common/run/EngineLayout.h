#pragma once

#include <QString>
#include <QStringList>

// How one program lays out one engine's command line: the options in their order, with the
// run's values named by placeholders, and the destination's form.
//
// Placeholders: "{port}", "{errlog}", "{files}", "{cancel}", "{temp}", "{bandwidth}", "{proxy}",
// "{destination}" must have a value; "{key?}" is left out while the account uses the default key,
// and so is "{keytimeout?}", the time-out an Orka restore names only with a key of its own. A
// restore names "{source}" and "{target}" instead of the destination.
struct EngineLayout {
    // The destination is base.arg(user, host), then plainSuffix, or folderSuffix.arg(folder) for a
    // multiple-computer backup.
    struct Destination {
        QString base;
        QString plainSuffix;
        QString folderSuffix;
    };

    // A restore's remote source is plain.arg(user, host, folder), or fromSearch.arg(...) for one
    // the search panel started; through the tunnel throughTunnel.arg(...) replaces plain when set.
    struct Source {
        QString plain;
        QString fromSearch;
        QString throughTunnel;
    };

    QStringList options;
    Destination destination;
    Source source = {};
};

// The layouts of one engine kind: per way of starting, per engine.
struct EngineLayouts {
    EngineLayout firstStart[2];
    EngineLayout loadSharing[2];
    // The same for a restore; without options the program restores nothing with this kind.
    EngineLayout restoreFirstStart[2] = {};
    EngineLayout restoreLoadSharing[2] = {};
    // A multiple-computer backup goes into its folder while the account's switch is stored as "1",
    // or, with this, while any switch is stored.
    bool folderOnAnySwitch = false;
    // Only a list that holds something goes into the folder.
    bool folderNeedsListContent = false;
};
