#pragma once

#include <QString>

// The files a version restore hands to engine one, in the interactive-run folder: the list
// "version" (the folder line "/" and the stored version's name) and the start marker
// "restore_start.nvrs". Both are written atomically and privately. A path that could split the
// list's lines or step out of its folder is refused before anything is written, so the engine
// never restores a name the user did not pick.
class VersionRestoreList {
public:
    static const QString kListName;
    static const QString kStartMarkerName;

    struct Written {
        // Empty when nothing could be written; then the reason is in error.
        QString listPath;
        QString versionName;
        QString error;
    };

    static Written write(const QString& interactiveFolder, const QString& filePath, qint64 version);
};
