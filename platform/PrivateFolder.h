#pragma once

#include <QString>

// Folders of the user's own files: every folder this creates gets mode 0700, so that files
// of one user never become readable by another through a folder made on the way.
class PrivateFolder {
public:
    // Creates the folder and its missing parents; true when it exists afterwards.
    static bool ensure(const QString& path);
    // ensure() of the folder that holds the file.
    static bool ensureParentOf(const QString& filePath);
};
