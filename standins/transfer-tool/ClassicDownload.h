#pragma once

#include "ControlFiles.h"
#include "ProgressTally.h"
#include "RemoteTarget.h"
#include "RsyncChild.h"
#include "RsyncOutputReader.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"
#include "ToolProxy.h"

#include <QEventLoop>
#include <QObject>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

// A classic download (the daemon's file-list listing): the account paths named in the
// "--files-from" list go from the account into the local destination folder over the real
// rsync protocol, through the rsync daemon the source names (HOST and "--port="), and through
// the web proxy when one is given. The cancel file is read every 200 ms; a path the account does
// not hold fails the run (status 23). With "--progress" (a restore's engines), each file received
// or found whole at the destination is reported by a progress record naming its account path.
class ClassicDownload : public QObject {
    Q_OBJECT
public:
    ClassicDownload(const ToolCommandLine& commandLine, const RemoteTarget& source, const ToolProxy& proxy,
                    ToolOutput& output);

    // Runs to the end and returns the exit status.
    int run();

private:
    bool writeReceiveList(QString* error);
    QStringList rsyncArguments() const;
    void poll();
    bool reportsProgress() const;
    void readOutput(const QByteArray& bytes);
    void readErrors(const QByteArray& bytes);
    void finish(int rsyncExitCode);

    const ToolCommandLine& mCommandLine;
    RemoteTarget mSource;
    QString mRsyncProxy;
    ToolOutput& mOutput;
    ControlFiles mControl;
    QTemporaryFile mReceiveList;
    std::unique_ptr<RsyncChild> mChild;
    QTimer mPollTimer;
    RsyncOutputReader mReader;
    // The sizes of the files to come are the account's: the records' totals grow with the files.
    ProgressTally mTally{0};
    QByteArray mPendingErrors;
    QStringList mHeldErrors;
    bool mCancelled = false;
    bool mDone = false;
    int mExitCode = 0;
    QEventLoop* mLoop = nullptr;
};
