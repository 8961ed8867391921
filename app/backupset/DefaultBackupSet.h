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
    // The six folders named by the file's text, with "$HOME" as the home; none left out yet.
    static QStringList userDirFolders(const QString& userDirsText, const QString& home);
    // The existing folders of the running user's user-dirs.dirs (in the configuration folder).
    static QStringList defaultFilesForBackupArray();
    // The whole machine is chosen already: "/", the folder of the homes and the user's home are
    // all three selected (one or two of them do not suffice).
    static bool wholeMachineSelected(const QStringList& selected);
};
