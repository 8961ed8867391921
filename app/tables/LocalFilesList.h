#pragma once

#include "DefaultBackupSet.h"

#include <QList>
#include <QString>
#include <QStringList>

// The rows of the local files table, from which the user picks what to back up: the mounted
// volumes, then the user's own places (the desktop, the home itself, then the documents,
// downloads, music, pictures and videos folders as user-dirs.dirs names them, those that exist),
// then the Time Machine folders of the volumes.
class LocalFilesList {
public:
    struct Places {
        QStringList volumes;
        QString home;
        QList<DefaultBackupSet::UserDir> userDirs;
        QStringList timeMachineFolders;
    };

    // The places of this machine and of the running user.
    static Places ofThisMachine();
    static QStringList listHomeDirectory(const Places& places);
    // The named image of a row: the place's own picture for the home, the user's folders of
    // user-dirs.dirs (by what they are, whatever their names) and a Time Machine folder; empty
    // for anything else, which gets the desktop's icon of the file.
    static QString imageNameFor(const QString& path, const Places& places);
    static bool isTimeMachineFolder(const QString& path);
};
