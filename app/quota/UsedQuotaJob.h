#pragma once

#include "LocalFileList.h"

#include <QObject>

#include <optional>

class QThread;

// The used quota of a classic account summed from its file-list database (with the journals not
// merged yet), as a job: start() returns at once, the database is read on a worker thread, and
// finished() comes once on the owner's thread with the megabytes, or none when the database could
// not be read.
class UsedQuotaJob : public QObject {
    Q_OBJECT
public:
    explicit UsedQuotaJob(const LocalFileList& list, QObject* parent = nullptr);
    ~UsedQuotaJob() override;

    void start();

signals:
    void finished(std::optional<double> megabytes);

private:
    void ended(std::optional<double> megabytes);

    LocalFileList mList;
    QThread* mThread = nullptr;
};
