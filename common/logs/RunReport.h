#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The record that sums up one backup or restore for the account's log folder, and the folders it
// is kept and uploaded in. The daemon reports its scheduled and continuous runs with it and the
// application its interactive ones; what differs between them (the words that make a run a
// failure, the kind of run, the operation type) comes in as values, so both write the same frame.
// Every value passes through OnlineLogController::recordElement: a computer or user name holding
// "&" or "<" never breaks the record.
class RunReport {
public:
    enum class Kind { Backup, Restore };
    // A full quota either replaces the content by the fixed quota text or leaves it out.
    enum class Quota { NotExceeded, ExceededWithText, ExceededSilent };

    // What a run did with its files, as its outcome class weighs them.
    struct Files {
        // Listed files that did not reach the account.
        int failed = 0;
        int sent = 0;
        int inSync = 0;
        // Items the walk could not list (links, pipes, sockets, names a list cannot carry): named
        // and counted on their own, never failed files.
        int leftOut = 0;
    };

    struct Run {
        QDateTime now;
        QString userName;
        QString computerName;
        // The run's final message as the run end gives it.
        QString message;
        // Words that make the run a failure whatever its counts.
        QStringList failureWords;
        Kind kind = Kind::Backup;
        // Empty leaves the operation type out.
        QString optype;
        // Already formatted, as each caller keeps its start time differently.
        QString startTime;
        int totalFileCount = 0;
        int successCount = 0;
        int failureCount = 0;
        int leftOutCount = 0;
        Quota quota = Quota::NotExceeded;
        // The run's session file; none gives "No File".
        QString operationSessionFile;
    };

    // The outcome class: 0 when no file failed and nothing was left out; 1 when nothing failed but
    // something was left out, or when the failed files are at most 5 % of the files failed, sent
    // or found in sync; 2 above. A run that sent nothing because all was in sync is graded on its
    // in-sync files, so left-out links never make an unchanged set's run fail.
    static int operationStatus(const Files& files);
    // "network Error" as the run end says it is shown as the connection text.
    static QString shownMessage(const QString& message);
    static QString status(const Run& run);
    // The listed files neither sent nor failed.
    static int inSyncCount(const Run& run);
    static QString content(const Run& run);
    static QString record(const Run& run);

    // An operation that is not a run (a rename, a move back from the trash): its record carries
    // the status and start time the session-record store kept for it and the operation's type.
    struct Operation {
        QDateTime now;
        QString userName;
        QString computerName;
        QString status;
        QString optype;
        QString startTime;
        QString operationSessionFile;
    };
    static QString operationRecord(const Operation& operation);

    // The folder named F in the local and account places: the multiple-computer folder name when
    // one is set, else the computer's folder name, without a trailing "_MAC". Empty when the name
    // cannot be one folder.
    static QString uploadFolderName(const QString& multipleComputerFolder, const QString& computerFolder);
    static QString localFolder(const QString& rootUserFolder, const QString& folderName);
    static QString accountFolder(const QString& folderName);
    static QString timeStampFile(const QString& localFolder);
    static QString timeStamp(const QDateTime& now);
};
