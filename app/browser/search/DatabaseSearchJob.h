#pragma once

#include "LocalFileList.h"
#include "SearchRow.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// A search of the panel answered from the account's file-list database instead of the server, as
// a job: start() returns at once, the database is read on a worker thread, the rows reach the panel
// by a queued call and finished() follows once. What the user typed is matched literally ("_" and
// "%" are plain characters); cancel() ends the reading at the next row.
class DatabaseSearchJob : public QObject {
    Q_OBJECT
public:
    DatabaseSearchJob(const LocalFileList& list, const QString& text, QObject* parent = nullptr);
    ~DatabaseSearchJob() override;

    // False, and nothing starts, for a text of blanks.
    bool start();
    void cancel();
    bool isRunning() const { return mThread != nullptr; }

signals:
    void rowsFound(const QList<SearchRow>& rows);
    // stopped: the search was cancelled before it ended.
    void finished(bool stopped);

private:
    void ended(const QList<SearchRow>& rows);

    LocalFileList mList;
    QString mText;
    std::shared_ptr<std::atomic<bool>> mStop = std::make_shared<std::atomic<bool>>(false);
    QThread* mThread = nullptr;
};
