#pragma once

#include <QObject>
#include <QStringList>

class QThread;

// The account paths a change removed, written as one deletion journal of the file-list database
// for the daemon's merge, as a job: start() returns at once and the journal is written in one
// transaction on a worker thread, since a delete of thousands of paths takes longer than a window
// may stay unanswered. finished() comes once on the owner's thread, with whether the journal was
// completed (only then may the daemon be asked to merge it) and the database's errors, if any.
class DeletionJournalJob : public QObject {
    Q_OBJECT
public:
    DeletionJournalJob(const QString& folder, const QString& user, const QStringList& accountPaths,
                       QObject* parent = nullptr);
    ~DeletionJournalJob() override;

    void start();

signals:
    void finished(bool recorded, const QStringList& errors);

private:
    struct Outcome {
        bool recorded = false;
        QStringList errors;
    };
    static Outcome write(const QString& folder, const QString& user, const QStringList& accountPaths);
    void ended(const Outcome& outcome);

    const QString mFolder;
    const QString mUser;
    const QStringList mPaths;
    QThread* mThread = nullptr;
};
