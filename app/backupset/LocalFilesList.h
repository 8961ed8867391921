#pragma once

#include "DefaultBackupSet.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rows of the local files table, from which the user picks what to back up: the mounted
// volumes, then the user's own places (the desktop, the home itself, the applications place of
// the configuration, then the documents, videos, music and pictures folders as user-dirs.dirs
// names them, those that exist), then the Time Machine folders of the volumes. A volume that
// holds nothing but its Time Machine folder is shown by that folder alone.
class LocalFilesList {
public:
    struct Places {
        QStringList volumes;
        QString home;
        // The user's own program folder ("ApplicationsPlacePath"), listed only where it exists.
        QString applications;
        QList<DefaultBackupSet::UserDir> userDirs;
        QStringList timeMachineFolders;
    };

    // The places of this machine and of the running user.
    static Places ofThisMachine();
    static QStringList listHomeDirectory(const Places& places, bool showHidden = false);
    // The named image of a row: the place's own picture for the home, the user's folders of
    // user-dirs.dirs (by what they are, whatever their names) and a Time Machine folder; empty
    // for anything else, which gets the desktop's icon of the file.
    static QString imageNameFor(const QString& path, const Places& places);
    static bool isTimeMachineFolder(const QString& path);
    // The readable name of the row's Time Machine folder among the rows: the first one is "Time
    // Machine backup", a later one names the volume that holds it; empty for any other row.
    static QString timeMachineNameDisplay(const QStringList& rows, int row);
};
