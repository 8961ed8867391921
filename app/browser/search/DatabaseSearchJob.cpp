/*
 * Hands copies of the list, the text and the stop flag to one worker thread, which posts its rows
 * back to the job's own thread. There ended() joins and frees the thread before it emits.
 */
#include "DatabaseSearchJob.h"

#include <QThread>

DatabaseSearchJob::DatabaseSearchJob(const LocalFileList& list, const QString& text, QObject* parent)
    : QObject(parent), mList(list), mText(text) {}

DatabaseSearchJob::~DatabaseSearchJob() {
    *mStop = true;
    // The worker still names this job in its last call, so it must end first.
    if (mThread)
        mThread->wait();
}

bool DatabaseSearchJob::start() {
    if (mThread || mText.trimmed().isEmpty())
        return false;
    mThread = QThread::create([this, list = mList, text = mText, stop = mStop] {
        const QList<SearchRow> rows = list.search(text, *stop);
        QMetaObject::invokeMethod(
            this, [this, rows] { ended(rows); }, Qt::QueuedConnection);
    });
    mThread->start();
    return true;
}

void DatabaseSearchJob::cancel() {
    *mStop = true;
}

void DatabaseSearchJob::ended(const QList<SearchRow>& rows) {
    mThread->wait();
    delete mThread;
    // Cleared before the signals, so isRunning() is already false in their handlers.
    mThread = nullptr;
    if (!rows.isEmpty())
        emit rowsFound(rows);
    emit finished(mStop->load());
}
