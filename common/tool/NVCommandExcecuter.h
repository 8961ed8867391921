#pragma once

#include <QMutex>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>

class NVCommandDelegate;
class QProcess;

// Runs one command of the transfer tool for a remote operation (an upload job, a delete on the
// account, listings, searches, quota, versions, trash) and hands back what it wrote.
//
// The synchronous form, excecuteWithProcessID, blocks the calling thread - callers use worker
// threads - until the tool has ended, and returns its standard output; standard error comes back
// through the out-parameter. Both streams are drained together, so a tool that writes much on
// standard error never blocks. The wait runs on QProcess's own blocking calls, never a nested
// event loop, and stopProcess, stopProcessForRestore and pause, called from any thread, take
// effect within a fraction of a second.
//
// The asynchronous form, excecute, returns at once and reports to the delegate on the event loop
// of the calling thread: each output and error chunk as it arrives, then onTaskCompletion.
//
// The password, when one is given, goes only into the child's environment, under
// "RSYNC_PASSWORD" unless another variable is named; never onto the command line and never into
// this program's own environment.
class NVCommandExcecuter {
public:
    NVCommandExcecuter();
    // An asynchronous child still running is killed; destroy the runner on the thread that
    // started it.
    ~NVCommandExcecuter();

    NVCommandExcecuter(const NVCommandExcecuter&) = delete;
    NVCommandExcecuter& operator=(const NVCommandExcecuter&) = delete;

    // Executable path of the tool, and its arguments without the executable.
    void setCommandString(const QString& command);
    QString commandString() const;
    void setCommandArguments(const QStringList& arguments);
    QStringList commandArguments() const;
    void setPassword(const QString& password);
    QString password() const;
    // The environment variable the password is passed in.
    void setPasswordVariable(const QString& name);
    QString passwordVariable() const;
    // Further variables for the child only (the proxy password, for one).
    void setExtraEnvironment(const QProcessEnvironment& environment);
    void setDelegate(NVCommandDelegate* delegate);
    // Progress reporting of the synchronous form; off at creation.
    void shouldShowprogress(bool show);

    // The synchronous form. Returns the tool's standard output as UTF-8 text, a null string
    // when it wrote none. When it wrote on standard error, error receives that text; otherwise
    // error keeps the caller's value. When the tool cannot be started, error receives the
    // reason and nothing is returned. processID receives the child's process id.
    QString excecuteWithProcessID(QString* error, qint64* processID);
    // How the last synchronous run ended: the tool's exit status, and whether a signal ended it
    // (then the status means nothing). A tool that could not be started counts as ended by
    // neither: its caller has the error.
    int exitCode() const;
    bool endedBySignal() const;
    // The asynchronous form; the calling thread must run an event loop. Ignored while an
    // earlier asynchronous child of this runner still runs.
    void excecute();

    // Text collected by the asynchronous form; emptied at each of its starts.
    QString outStr() const;
    QString errorStr() const;

    // Whether a child of this runner runs, and the process id of the last one (0 before the
    // first). Any thread may ask, and may call the three below.
    bool isRunning() const;
    qint64 processId() const;
    // SIGKILL to the running child.
    void stopProcess();
    // SIGTERM to the running child; a child still running a second and a half later is
    // killed, so a stop always ends a wait within two seconds.
    void stopProcessForRestore();
    // Suspends (true) or resumes (false) the running child.
    void pause(bool suspend);
    // Sleeps 20 milliseconds on the calling thread.
    void haltforamoment();

private:
    QProcessEnvironment childEnvironment() const;
    void prepare(QProcess& process) const;
    void request(int request);
    void readAsynchronousOutput(QProcess& process);
    void readAsynchronousError(QProcess& process);
    void finishAsynchronous(QProcess* process);

    QString mCommandString;
    QStringList mCommandArguments;
    QString mPasswordStr;
    QString mPasswordVariable = QStringLiteral("RSYNC_PASSWORD");
    QProcessEnvironment mExtraEnvironment;
    NVCommandDelegate* mIdCmdDelegate = nullptr;
    bool mShowProgress = false;

    std::atomic<bool> mRunning = false;
    std::atomic<qint64> mProcessId = 0;
    std::atomic<int> mExitCode = 0;
    std::atomic<bool> mEndedBySignal = false;
    // Stop and pause requests for the synchronous child, applied by the thread that waits.
    std::atomic<int> mStopRequest;
    std::atomic<int> mPauseRequest;

    QMutex mLock;
    QProcess* mAsyncTask = nullptr;
    QStringDecoder mOutputDecoder;
    QStringDecoder mErrorDecoder;
    QString mOutStr;
    QString mErrorStr;
};
