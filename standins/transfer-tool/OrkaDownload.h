#pragma once

#include "ControlFiles.h"
#include "ProgressTally.h"
#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <QElapsedTimer>

// An Orka restore: each account path of the "--files-from" list (slashes collapsed, read from
// the account's root) is copied from the account's folder of the storage into the local
// folder, under its whole path with "--relative", else under its name, through a temporary file
// renamed into place and with the stored modification time, at the line speed of the account's
// simulated link. A path that leaves the account, is missing or is a folder is an "IOERROR" line
// and fails the run (status 23); a cancel (its file or a stop signal) ends the run (status 20).
class OrkaDownload {
public:
    OrkaDownload(const ToolCommandLine& commandLine, const RemoteTarget& source,
                 const StandinAccount& account, const StandinStorage& storage, ToolOutput& output);

    // Runs to the end and returns the exit status.
    int run();

private:
    // False once the run is cancelled.
    bool restore(const QString& accountPath);
    bool copy(const QString& stored, QIODevice& output);
    bool cancelled();
    void fileError(const QString& path, const QString& reason);
    void report(const ProgressRecord& record);

    const ToolCommandLine& mCommandLine;
    RemoteTarget mSource;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
    ControlFiles mControl;
    ProgressTally mTally{0};
    qint64 mRateBytesPerSecond = 0;
    QElapsedTimer mPaceClock;
    qint64 mPacedBytes = 0;
    int mFailedFiles = 0;
};
