/*
 * Writes a list of removed paths into a deletion journal on a thread of its own. start() hands
 * copies of the input to write(), whose outcome is queued back to the owner's thread, where
 * ended() disposes of the thread and emits finished().
 */
#include "DeletionJournalJob.h"

#include "EngineFileJournal.h"
#include "NVDatabaseWrapper.h"

#include <QThread>

DeletionJournalJob::DeletionJournalJob(const QString& folder, const QString& user,
                                       const QStringList& accountPaths, QObject* parent)
    : QObject(parent), mFolder(folder), mUser(user), mPaths(accountPaths) {}

// The journal is never left half written: its transaction ends before the owner goes.
DeletionJournalJob::~DeletionJournalJob() {
    // An ended() call still queued at this point is dropped with the object, so finished() is not
    // emitted for it.
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
}

void DeletionJournalJob::start() {
    if (mThread)
        return;
    mThread = QThread::create([this, folder = mFolder, user = mUser, paths = mPaths] {
        const Outcome outcome = write(folder, user, paths);
        // Using this object here is sound because the destructor waits for the thread before the
        // object goes.
        QMetaObject::invokeMethod(
            this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
    });
    mThread->start();
}

// A path that failed is named and the others are recorded; the master is never changed here.
DeletionJournalJob::Outcome DeletionJournalJob::write(const QString& folder, const QString& user,
                                                      const QStringList& accountPaths) {
    Outcome outcome;
    NVDatabaseWrapper journal;
    QString error;
    if (!journal.initializeDatabaseAtPath(folder, user, 0, &error)) {
        outcome.errors << error;
        return outcome;
    }
    journal.beginTransaction();
    for (const QString& path : accountPaths)
        if (!journal.deleteRecord(EngineFileJournal::databasePath(path, QString()), false, 0, &error))
            outcome.errors << error;
    journal.commitTransaction();
    // Errors of single paths do not clear this flag: a journal can be recorded and still come with
    // errors.
    outcome.recorded = journal.unInitializeDatabase(&error);
    if (!outcome.recorded)
        outcome.errors << error;
    return outcome;
}

void DeletionJournalJob::ended(const Outcome& outcome) {
    // The worker queues this call before it has quite ended, and a QThread must not be deleted
    // while running. Clearing the pointer before the signal lets a receiver call start() again.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    emit finished(outcome.recorded, outcome.errors);
}
