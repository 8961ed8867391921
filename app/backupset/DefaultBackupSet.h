#pragma once

#include <QString>
#include <QStringList>

// The backup set a user gets at the first login when none is stored: the user's desktop,
// documents, download, music, pictures and videos folders as user-dirs.dirs names them, in that
// order, those that exist. A folder set to the home itself ("$HOME/") is how a user switches one
// off, so the home (or a folder holding it) is never one of them; a folder the file does not name is the XDG
// default, which is the home for all but the desktop.
class DefaultBackupSet {
public:
    // A folder of user-dirs.dirs by its kind ("DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC",
    // "PICTURES", "VIDEOS").
    struct UserDir {
        QString kind;
        QString folder;
    };
    // The folders of the six kinds the text names, in that order; a kind set to the home is left out.
    static QList<UserDir> userDirs(const QString& userDirsText, const QString& home);
    static QList<UserDir> userDirsOfRunningUser();
    // The six folders named by the file's text, with "$HOME" as the home; none left out yet.
    static QStringList userDirFolders(const QString& userDirsText, const QString& home);
    // The existing folders of the running user's user-dirs.dirs (in the configuration folder).
    static QStringList defaultFilesForBackupArray();
    // The whole machine is chosen already: "/", the folder of the homes and the user's home are
    // all three selected (one or two of them do not suffice).
    static bool wholeMachineSelected(const QStringList& selected);
};
