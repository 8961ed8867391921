#pragma once

#include "ControlFiles.h"
#include "FileList.h"
#include "ProgressTally.h"
#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <QElapsedTimer>

// An Orka upload (backup engines and upload jobs): the listed files are stored straight into
// the account's folder of the storage, each through a temporary file renamed into place once
// the source was read to its end (one that cannot be is reported failed and stores nothing),
// at the line speed of the account's simulated link times the throttle file's share. The cancel
// and throttle files are re-read at least every 200 ms, also while a large file is copied;
// "-1" holds the copy until the value changes.
class OrkaUpload {
public:
    OrkaUpload(const ToolCommandLine& commandLine, const RemoteTarget& target, const StandinAccount& account,
               const StandinStorage& storage, const FileList& list, ToolOutput& output);

    // Runs to the end and returns the exit status.
    int run();

private:
    enum class CopyResult { Done, Failed, Cancelled };

    bool uploadEntry(const FileList::Entry& entry, bool* cancelled);
    CopyResult copyFile(const FileList::Entry& entry, const QString& destination, qint64 sent);
    // Re-reads the control files when 200 ms have passed; false once the run is to stop.
    bool keepGoing(bool now = false);
    void pace(qint64 bytesThisChunk);
    void report(const ProgressRecord& record);
    void fileError(const QString& path, const QString& reason);
    QString destinationOf(const FileList::Entry& entry) const;

    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    StandinAccount mAccount;
    StandinStorage mStorage;
    FileList mList;
    ToolOutput& mOutput;
    ControlFiles mControl;
    ProgressTally mTally;
    qint64 mRateBytesPerSecond = 0;
    qint64 mUsedBytes = 0;
    QElapsedTimer mSinceControl;
    QElapsedTimer mSinceProgress;
    QElapsedTimer mPaceClock;
    qint64 mPacedBytes = 0;
    int mFailedFiles = 0;
    bool mQuotaExceeded = false;
};
