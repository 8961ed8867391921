#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FolderIdentity;
class NorvaneProcessLibController;

// Runs one child process - one transfer engine - and reports what it writes. The daemon keeps
// its engines for its whole life and reuses each: it sets new arguments (and an environment where
// the run needs one) and calls startProcess again for every run, retry or next file list.
//
// Standard output reaches the owner in whole lines: text after the last line feed waits for its
// line feed, a UTF-8 character cut by a read is held until it is whole, and bytes that are not
// UTF-8 are replaced rather than held, so they never block later output. Standard error is
// passed on as it is read. When the child has ended and its streams are drained, the wrapper
// cleans up and, about one second later, tells the owner the engine has finished - exactly once
// per start, also when the child could not be started at all.
//
// The wrapper also keeps four byte counters for its owner. Everything happens on the thread that
// created the wrapper, which must run an event loop; the child is owned through QProcess, so a
// stop only ever signals this wrapper's own child, never a process id that may have been reused.
class NorvaneProcessLib : public QObject {
    Q_OBJECT

public:
    // The form every creator uses: new pipes, inherited working folder and environment.
    explicit NorvaneProcessLib(NorvaneProcessLibController* controller);
    // The streams are files the child's standard input, output and error are attached to instead
    // of pipes (an empty path means a pipe); a stream attached to a file is not read by the
    // wrapper. An empty working folder is inherited; without an environment the child inherits
    // this process's environment. arguments[0] is the executable.
    NorvaneProcessLib(NorvaneProcessLibController* controller, const QString& inputFile,
                      const QString& outputFile, const QString& errorFile, const QString& workingDirectory,
                      const std::optional<QProcessEnvironment>& environment, const QStringList& arguments);
    ~NorvaneProcessLib() override;

    NorvaneProcessLib(const NorvaneProcessLib&) = delete;
    NorvaneProcessLib& operator=(const NorvaneProcessLib&) = delete;

    // arguments[0] is the executable, the rest its arguments.
    void setArguments(const QStringList& arguments);
    QStringList arguments() const;
    // The child's complete environment (it replaces, not extends, this process's one: the owner
    // puts every variable the tool needs into it, the password included); std::nullopt inherits.
    void setEnvironment(const std::optional<QProcessEnvironment>& environment);
    // The folder the next children start in, entered through the descriptor it is held open by,
    // never by its path: a path renamed or replaced by a link meanwhile cannot send the child
    // elsewhere. A child that cannot enter it ends before it runs. Null: the working folder
    // given at construction.
    void setStartFolder(std::shared_ptr<const FolderIdentity> folder);

    // Starts the child. Does nothing while the previous child of this wrapper has not been
    // cleaned up. A child that cannot be started ends like any other: the running flag clears
    // and processFinishedOfEngine follows; launchError() then says why.
    void startProcess();
    // SIGKILL, or SIGTERM for the restore form, to this wrapper's child while it runs; the
    // ordinary end follows.
    void stopProcess();
    void stopProcessForRestore();
    // Blocks the calling thread until the child has ended; the end is then handled before it
    // returns, so the owner's callbacks may run inside this call.
    void waitUntilExit();
    // The same, for at most the given time; true when no child runs any more.
    bool waitUntilExit(int milliseconds);

    // Whether the child runs; false before the first start and after clean-up.
    bool isRunning() const;
    // 0 while the child runs and after clean-up; its exit status (or the number of the signal
    // that ended it) in between, which is when the owner handles the last output.
    int terminationStatus() const;
    // Process id of the last child, kept after clean-up; 0 before the first start.
    qint64 processId() const;
    // Why the last start failed, with the program's path; empty when it did not.
    QString launchError() const;

    // The operation-running flag: set by startProcess, cleared at clean-up.
    bool IsOperationIsRunning() const;
    void SetIsOperationIsRunning(bool running);

    // Storage for the owner's byte counts; startProcess zeroes the first.
    double cumulativeSizeForSession() const;
    void setCumulativeSizeForSession(double size);
    double cumulativeSizeTillPrevSession() const;
    void setCumulativeSizeTillPrevSession(double size);
    double cumalativeIncrimaentalSkipSize() const;
    void setCumalativeIncrimaentalSkipSize(double size);
    double cumulativeIncrimaentalSkipSizeTillPrevSession() const;
    void SetCumulativeIncrimaentalSkipSizeTillPrevSession(double size);

    // One read from the child's standard output or error: decoded, cut into lines for output,
    // and passed to the owner. The wrapper calls it for every read of its child.
    void getData(QProcess::ProcessChannel channel, const QByteArray& bytes);

private:
    void taskStopped();
    void taskFailedToStart();
    void cleanup();
    QString decodedText(QByteArray& pending, const QByteArray& bytes);

    NorvaneProcessLibController* mController;
    QProcess* mTask = nullptr;
    QString mWorkingDirectory;
    std::optional<QProcessEnvironment> mEnvironment;
    std::shared_ptr<const FolderIdentity> mStartFolder;
    QStringList mArguments;
    QString mInputFile;
    QString mOutputFile;
    QString mErrorFile;
    bool mTaskDidTerminate = false;
    QString mStreamSting;
    // Bytes of a UTF-8 character cut by a read, one buffer per stream.
    QByteArray mStdoutPending;
    QByteArray mStderrPending;
    double mCumulativeSizeForSession = 0;
    double mCumulativeSizeTillPrevSession = 0;
    double mCumalativeIncrimaentalSkipSize = 0;
    double mCumulativeIncrimaentalSkipSizeTillPrevSession = 0;
    qint64 mProcessId = 0;
    QString mLaunchError;
    bool mIsProcessingStage = false;
};
