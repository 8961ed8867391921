#pragma once

#include "RunProfile.h"

#include <QString>
#include <QStringList>

// The run-state file with the process ids of the running transfer tools, kept after every
// engine start and end, so that a daemon started after a crash stops what its run left running.
class TransferProcessRecord {
public:
    explicit TransferProcessRecord(const QString& path) : mPath(path) {}

    // Keeps the ids, one a line; without any the file goes.
    void record(const QStringList& pids) const;
    // Start-up: stops the recorded processes that are still this user's and run one of the
    // program's own transfer tools (keys of the configuration table), and forgets the record.
    void stopLeftOver(const QStringList& toolKeys = RunProfile::daemon().transferToolKeys) const;

private:
    QString mPath;
};
