#include "EngineJournalWriter.h"

#include "TraceSink.h"

#include <QMetaObject>

#include <utility>

namespace {

void traceNotJournaled(const QList<QVariantMap>& batch, const QString& why) {
    for (const QVariantMap& record : batch)
        TraceSink::trace(QString("Not journaled (%1): %2").arg(why, record.value("LDBFilePath").toString()));
}

// False when the batch could not be journaled.
bool writeBatch(const QString& folder, const QString& mainDBName,
                const EngineFileJournal::RowContext& context, const QList<QVariantMap>& batch) {
    EngineFileJournal journal(folder, mainDBName);
    if (journal.journalPath().isEmpty()) {
        traceNotJournaled(batch, QStringLiteral("no journal could be made in %1").arg(folder));
        return false;
    }
    for (const QVariantMap& record : batch)
        journal.append(record);
    const bool written = journal.commit(context);
    if (!written)
        traceNotJournaled(batch,
                          QStringLiteral("the journal %1 could not be written").arg(journal.journalPath()));
    journal.complete();
    return written;
}

} // namespace

EngineJournalWriter::EngineJournalWriter(const QString& folder, const QString& mainDBName,
                                         const EngineFileJournal::RowContext& context)
    : mFolder(folder), mMainDBName(mainDBName), mContext(context) {
    mThread.setObjectName(QStringLiteral("journal writer"));
}

// The worker's last task stops its loop, so that every batch queued before it is written first.
EngineJournalWriter::~EngineJournalWriter() {
    if (!mWorker)
        return;
    QMetaObject::invokeMethod(
        mWorker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    mThread.wait();
}

// The worker starts with the first batch, so that a run that records nothing, or whose records
// all wait for the flush, has no thread.
QObject* EngineJournalWriter::worker() {
    if (!mWorker) {
        mWorker = new QObject;
        mWorker->moveToThread(&mThread);
        QObject::connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
        mThread.start();
    }
    return mWorker;
}

void EngineJournalWriter::append(int engine, const QVariantMap& record) {
    QList<QVariantMap>& pending = mPending[engine == 0 ? 0 : 1];
    pending.append(record);
    if (pending.size() >= kRecordsPerJournal)
        handOver(engine == 0 ? 0 : 1);
}

void EngineJournalWriter::flush() {
    handOver(0);
    handOver(1);
}

// The empty task runs after every batch handed over before it.
void EngineJournalWriter::finish() {
    flush();
    if (mWorker)
        QMetaObject::invokeMethod(
            mWorker, [] {}, Qt::BlockingQueuedConnection);
}

void EngineJournalWriter::handOver(int engine) {
    if (mPending[engine].isEmpty())
        return;
    ++mBatchesInFlight;
    QMetaObject::invokeMethod(
        worker(),
        [this, batch = std::exchange(mPending[engine], {})] {
            if (!writeBatch(mFolder, mMainDBName, mContext, batch))
                mRecordsLost = true;
            --mBatchesInFlight;
        },
        Qt::QueuedConnection);
}
