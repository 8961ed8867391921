#pragma once

#include "ExclusionRules.h"

#include <QString>
#include <QtGlobal>

// What the backup set's information window shows: how much the account's exclusions keep out of
// its backups, the default list and the user's own apart. The sizes walk the excluded folders, so
// they are measured on a worker from a copy of the rules and shown once known.
struct BackupSetInfo {
    bool measuring = true;
    quint64 defaultExclusionBytes = 0;
    quint64 userExclusionBytes = 0;

    // Walks the true entries of both lists; for a worker thread.
    static BackupSetInfo measure(const ExclusionRules& rules);

    QString defaultExclusionText() const;
    QString userExclusionText() const;
};
