#pragma once

#include <QString>
#include <QStringList>

class EngineKind;
class NorvaneProcessLib;
struct RunProfile;

// What the handling of the engines' error text asks of the program whose run it is: the run's
// fields it changes, and the steps that differ in kind between the programs (their windows,
// their account checks, their session logs).
class RunErrorHost {
public:
    // The program's run fields the error texts change.
    struct Fields {
        QString& engineOneText;
        QString& engineTwoText;
        bool& engineOneRetry;
        bool& engineTwoRetry;
        bool& underMaintenance;
        bool& quotaReached;
        int& encryptionFailed;
        bool& errorInTransfer;
        int& failureCount;
        int& verificationFailedCount;
    };

    virtual ~RunErrorHost() = default;

    virtual Fields errorFields() = 0;
    virtual const EngineKind& errorKind() const = 0;
    virtual const RunProfile& errorProfile() const = 0;
    virtual bool runCancelled() const = 0;
    // The transfer tool's path, which the traces and kept texts show in place of its word.
    virtual QString toolPath() const = 0;
    // 1 for the run's engine one, 2 for any other.
    virtual int engineNumber(const NorvaneProcessLib* engine) const = 0;
    // The error file the tool of the engine writes.
    virtual QString errorFilePath(int engine) const = 0;
    // The text told of a cancelled or expired account, which the program has dealt with.
    virtual bool handleCancelledAccount(const QString& text) = 0;
    // The local disk is full: nothing more can be written, so the program's run stops. Only the
    // application's column of the tables tells it.
    virtual void localDiskFull() {}
    virtual void closeProgressWindow() = 0;
    // The list writer hands out no more lists and both engines stop now.
    virtual void stopListsAndEngines() = 0;
    // Ends the run at once.
    virtual void cleanUpRun() = 0;
    // The account may live on another server: the program looks it up again.
    virtual void lookUpMovedAccount() = 0;
    // A line of the program's trace, written out with the next line that flushes.
    virtual void traceLine(const QString& line) = 0;
    // Lines of the run's session logs; the last one writes them out.
    virtual void writeSessionLines(const QStringList& lines) = 0;
    virtual void writePermissionDeniedFolders() = 0;
};
