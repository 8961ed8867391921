#pragma once

#include "StandinWorld.h"

#include <QString>

namespace backupbench {

struct FileSet {
    QString root;
    QString list;
    int files = 0;
    qint64 bytes = 0;
};

FileSet makeFileSet(StandinWorld& world, const QString& folder, const QString& listName, int files,
                    int folders);

// The files stored under a folder and their bytes.
struct Stored {
    int files = 0;
    qint64 bytes = 0;
};

Stored storedUnder(const QString& folder);

} // namespace backupbench
