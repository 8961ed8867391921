#pragma once

#include "BackupSetSizeList.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

// The set's size list and the daemon's request flag beside it, written off the window thread: the
// list's lock, which the daemon holds while it stores a size, the sizes of the set's files and the
// synced writes would each hold the window up. One write at a time, in the order they were asked
// for; a set asked for while one is written replaces any still waiting, since only the latest set
// is of use. Sizes the application measured itself go into the list after any set asked for
// before them, so that the list, which the application reads back every few seconds, never holds a
// figure older than the one shown. written() tells each write's outcome on this object's thread. flush()
// writes what was asked before it returns: the session's end empties the flag after it, and a write that came
// later would ask the daemon for the sizes of a session that is gone.
class BackupSetSizeListJob : public QObject {
    Q_OBJECT
public:
    explicit BackupSetSizeListJob(QObject* parent = nullptr);
    // What was asked is written first, so that quitting loses none of it.
    ~BackupSetSizeListJob() override;

    void write(const BackupSetSizeList& list, const QStringList& set, const QString& user);
    void storeMeasuredSize(const BackupSetSizeList& list, const QString& path, quint64 bytes);
    void flush();
    bool isWriting() const { return mWorker != nullptr || mWaiting.has_value(); }

signals:
    void written(bool done, const QString& listPath);

private:
    struct Request {
        BackupSetSizeList list;
        // No set for a request that only stores sizes.
        std::optional<QStringList> set;
        QString user;
        QMap<QString, quint64> measured;
    };
    static bool writeNow(const Request& request);
    void startNext();
    void workerEnded(unsigned generation);
    void reap();

    std::optional<Request> mWaiting;
    QThread* mWorker = nullptr;
    QString mWorkerListPath;
    std::shared_ptr<std::atomic_bool> mWorkerDone;
    // Tells a worker's end apart from a later worker's, once the first was reaped by a flush.
    unsigned mGeneration = 0;
};
