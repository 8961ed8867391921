#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class NVDatabaseWrapper;

// One transfer engine's share of the local file-list database during a backup run: the
// files the engine reports backed up wait in a queue and are written in batches into a journal
// of their own beside the account's master database, which the file-list database's next
// update merges. The journal is made when the engine's first file arrives, written as
// "<date>.ibt.progress" and completed (renamed to "<date>.ibt") once the run is over, so the
// merge never reads a journal still being written.
//
// One thread uses a journal at a time; its lines go to the program's trace.
class EngineFileJournal {
public:
    // What becomes of a journal that a stopped daemon left unfinished.
    enum class Recovery { Completed, SetAside, Kept };

    // What a journal row takes from the run besides the file itself.
    struct RowContext {
        // Put in front of every local path: "/<computer folder>" of a multiple-computer backup,
        // then a sub-account's root; empty for none.
        QString pathPrefix;
        // The run's start ("BKPTimestamp"), stored with every file of the run.
        QString backupsetTimestamp;
    };

    // Makes a new journal in the folder for the account's master "<mainDBName>.ib".
    EngineFileJournal(const QString& folder, const QString& mainDBName);
    ~EngineFileJournal();
    EngineFileJournal(const EngineFileJournal&) = delete;
    EngineFileJournal& operator=(const EngineFileJournal&) = delete;

    // The journal file; empty when it could not be made, and then nothing is ever written.
    QString journalPath() const { return mJournalPath; }
    qsizetype pendingCount() const { return mPending.size(); }

    // Queues one file record {"LDBFilePath", "LDBFileSize"}.
    void append(const QVariantMap& record);
    // Writes every queued record as an insert in one transaction and empties the queue. A
    // record whose file has gone (no modification date) or that has no size is dropped. False
    // when the journal could not be written.
    bool commit(const RowContext& context);
    // Closes the journal and marks it complete for the merge.
    bool complete();

    // A journal left as "<date>.ibt.progress" holds the batches it committed before its writer
    // stopped; SQLite rolls back the batch a kill cut off when it first reads the journal under
    // that name. A journal read whole is completed as "<date>.ibt" for the merge; one that
    // cannot be read is renamed "<date>.ibt.progress.damaged" (with its rollback file, if any)
    // and kept for support; one that cannot be renamed stays where it is. Each is traced.
    static Recovery recoverUnfinished(const QString& progressPath);

    // The row of FILE_TABLE_TEMP (without the operation) a record becomes: the database path,
    // the file's modification date as text, the size, "NA", "NA", whether it is a folder,
    // the run's start and "NA". None for a record that cannot be recorded.
    static std::optional<QVariantList> journalRow(const QVariantMap& record, const RowContext& context);
    // The database form of a local path: prefix and path joined by one "/", every "/" turned
    // into "\" and one "\" put in front ("/home/a/x" -> "\\home\a\x").
    static QString databasePath(const QString& localPath, const QString& prefix);
    // A date as the database stores it: "2026-12-09 08:30:02 +0000" in local time.
    static QString dateText(const QDateTime& date);

private:
    std::unique_ptr<NVDatabaseWrapper> mDatabase;
    QString mJournalPath;
    QList<QVariantMap> mPending;
};
