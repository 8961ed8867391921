#pragma once

#include <QString>

// A folder the user chose to add to the local files table, checked before it is listed: the
// folder it really is (a symbolic link is followed, so a link to "/" is the root itself), or why
// it is refused: it is gone or no folder, it lies on a volume that is not mounted (the volume's
// folder is an empty mount point), or it cannot be read and entered.
struct FolderToAdd {
    QString path;
    QString refusal;

    static FolderToAdd check(const QString& chosen);
};
