#pragma once

#include "ControlFiles.h"
#include "FileList.h"
#include "ProgressTally.h"
#include "RemoteTarget.h"
#include "RsyncChild.h"
#include "RsyncNameBatches.h"
#include "RsyncOutputReader.h"
#include "StandinAccount.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"
#include "ToolProxy.h"

#include <QEventLoop>
#include <QHash>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

// A classic upload (backup engines and upload jobs): the listed files go from the local
// source folder to the account over the real rsync protocol, through the rsync daemon the
// target names (HOST and "--port="). Listed paths that are missing or leave the source
// folder are reported as failed files and left out; rsync's report of each item becomes the
// tool's progress record. The names reach rsync in batches (RsyncNameBatches), one child after
// the other; a batch that fails with more than failed files ends the run. The cancel and
// throttle files are read every 200 ms, and the next batch starts only while no pause holds.
// With a web proxy, each rsync child connects through it (RsyncChild).
class ClassicUpload : public QObject {
    Q_OBJECT
public:
    ClassicUpload(const ToolCommandLine& commandLine, const RemoteTarget& target,
                  const StandinAccount& account, const FileList& list, const ToolProxy& proxy,
                  ToolOutput& output);

    // Runs to the end and returns the exit status.
    int run();

private:
    void reportListProblems();
    bool planBatches();
    QStringList rsyncArguments(const RsyncNameBatches::Batch& batch) const;
    void poll();
    qint64 startRate() const;
    void startNextBatch();
    void batchEnded(int rsyncExitCode);
    void readOutput(const QByteArray& bytes);
    void readErrors(const QByteArray& bytes);
    void finish(int rsyncExitCode);
    QString recordName(const QString& rsyncName) const;

    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    StandinAccount mAccount;
    FileList mList;
    QString mRsyncProxy;
    ToolOutput& mOutput;
    ControlFiles mControl;
    ProgressTally mTally;
    RsyncOutputReader mReader;
    QTemporaryFile mSendList;
    QHash<QString, FileList::Entry> mEntryByRsyncName;
    QList<RsyncNameBatches::Batch> mBatches;
    qsizetype mNextBatch = 0;
    qint64 mRateKBps = -1;
    bool mSomeFilesFailed = false;
    QStringList mHeldErrors;
    QByteArray mPendingErrors;
    std::unique_ptr<RsyncChild> mChild;
    QTimer mPollTimer;
    QElapsedTimer mSinceProgress;
    bool mCancelled = false;
    int mFailedFiles = 0;
    int mExitCode = 0;
    bool mDone = false;
    QEventLoop* mLoop = nullptr;
};
