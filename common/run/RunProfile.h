#pragma once

#include "EngineLayout.h"
#include "ErrorClassifier.h"
#include "ProgressFigures.h"

#include <QString>
#include <QStringList>

// What differs between the programs that run the two engines, as data: the command-line layouts
// of each engine kind and the ports. The code that starts engines reads it and never asks which
// program it runs in.
struct RunProfile {
    // Keys of the configuration's path table for the run's list files, per engine where each
    // has its own.
    struct Files {
        // The walk's lists; "%d" is the list's number.
        QString listTemplate;
        // The list the engine is sending.
        QString source[2];
        // The quota trim's candidates: the files asked for, the files changed since.
        QString requestList[2];
        QString incrementList[2];
        // The bytes the files asked for hold.
        QString requestSize[2];
        // The engine's error log.
        QString errorLog[2];
    };

    // The program's trace and session texts of the walk. An empty trace is not written.
    struct Texts {
        // The walk met a cancel at a top-level entry, inside a folder; the quota stopped it; it
        // listed nothing.
        QString cancelAtEntryTrace;
        QString cancelInFolderTrace;
        QString quotaStopTrace;
        QString nothingListedTrace;
        // The session line that opens the run, "%1" the account; empty: none.
        QString loggedOnLine;
        // Put before the backup set's entries, joined by "; ".
        QString contentsLine;
        // The same before a restore set's.
        QString restoreContentsLine;
    };

    // The file an engine kind's tools take their rate from, and a pause holds them by with "-1":
    // its key in the configuration's path table, and the form of the rate it holds.
    struct ThrottleFile {
        QString key;
        // The share of the line the tool may use; otherwise what it leaves free.
        bool holdsShare = false;

        QString rateText(int share) const;
    };

    QString name;
    EngineLayouts classic;
    EngineLayouts orka;
    // Keys of the configuration table: the port the program's tunnel asks for first (the engines
    // go to the one it could take), and the classic engines' direct port.
    QString tunnelPortKey;
    QString directPortKey;
    // The Orka engines' port option; empty: the run's own, which follows the server set-up.
    QString fixedOrkaPortOption;
    Files files;
    ThrottleFile classicThrottle;
    ThrottleFile orkaThrottle;
    // The column of the engine kinds' error tables this program reads.
    ErrorClassifier::Column errorColumn = ErrorClassifier::Column::Daemon;
    // Keys of the configuration table for the program's own transfer tools: a recorded process
    // is stopped as left over only while it runs one of these.
    QStringList transferToolKeys;
    // Key of the configuration table for the file the program's own tools watch for a stop: the
    // programs run as the same user, and a stop of one program's run must leave the other's.
    QString cancelFileKey;
    // How the run's progress window counts its figures at each progress record, and at an
    // engine's end, from the counters alone.
    ProgressFigures::Rules progress;
    ProgressFigures::Rules engineEndProgress;
    Texts texts;
    // Where the run's session record waits for its upload, in the account's folder.
    QString sessionUploadFolder;

    // The scheduled run of the daemon.
    static RunProfile daemon();
    // The runs the user starts in the application.
    static RunProfile application();
};
