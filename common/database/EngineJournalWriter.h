#pragma once

#include "EngineFileJournal.h"

#include <QList>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <atomic>

// The journals of one backup run's two transfer engines, written on a worker thread that owns
// them. The run hands over each engine's records as they come; every kRecordsPerJournal of an
// engine, and whatever is left at a flush, go to the worker as one batch, and each batch becomes
// a journal of its own, written in one transaction and completed for the merge. Batches are
// written in the order they were handed over, and the run's thread never waits on the database.
//
// A batch that cannot be journaled (the folder cannot be written, the disk is full) is named in
// the trace record by record, and the run goes on: the account's next listing brings the
// database up to date. The run asks whether any was lost, since its record is then not whole.
class EngineJournalWriter {
public:
    static constexpr qsizetype kRecordsPerJournal = 1000;

    // Journals beside the account's master "<mainDBName>.ib" in folder, their rows made with the
    // run's context.
    EngineJournalWriter(const QString& folder, const QString& mainDBName,
                        const EngineFileJournal::RowContext& context);
    // Writes every batch handed over, then stops the worker.
    ~EngineJournalWriter();
    EngineJournalWriter(const EngineJournalWriter&) = delete;
    EngineJournalWriter& operator=(const EngineJournalWriter&) = delete;

    QString folder() const { return mFolder; }
    QString mainDBName() const { return mMainDBName; }

    // Queues a record {"LDBFilePath", "LDBFileSize"} of engine 0 or 1; a full batch is handed over.
    void append(int engine, const QVariantMap& record);
    // Hands over one engine's queued records, or both engines'.
    void handOver(int engine);
    void flush();
    // Hands over both engines' queued records and waits until everything is written: for the end
    // of a run, whose journals the merge and the next start must find complete.
    void finish();
    // Every batch handed over has been written (or traced as not journaled).
    bool isWritten() const { return mBatchesInFlight.load() == 0; }
    // Some batch handed over could not be journaled.
    bool lostRecords() const { return mRecordsLost.load(); }

private:
    QObject* worker();

    const QString mFolder;
    const QString mMainDBName;
    const EngineFileJournal::RowContext mContext;
    QList<QVariantMap> mPending[2];
    QThread mThread;
    QObject* mWorker = nullptr;
    std::atomic<int> mBatchesInFlight{0};
    std::atomic<bool> mRecordsLost{false};
};
