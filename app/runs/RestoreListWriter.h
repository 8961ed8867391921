#pragma once

#include "RestoreLists.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// The writing of a restore's lists on a thread of its own, so that a folder of many thousand
// names or a slow disk never holds the window's thread. Names come by queued calls and are dealt
// in the order they were added (see RestoreLists); each list written goes back to the owner's
// thread by a queued call, in the order of writing, and the end of the writing comes after the
// last of them. The owner is the thread this object was made on.
class RestoreListWriter : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QString folderLine;
        // A folder that holds nothing, to be made.
        bool isFolder = false;
    };
    struct Totals {
        int names = 0;
        int namesNotWritten = 0;
    };

    // The list of number n is the template's path with "%d" replaced by n; each written list goes
    // to handOver on the owner's thread.
    RestoreListWriter(const QString& listTemplatePath, RestoreLists::Write write,
                      RestoreLists::HandOver handOver, QObject* parent = nullptr);
    // Waits for a list being written; nothing is handed over after.
    ~RestoreListWriter() override;

    void add(const QList<Entry>& entries);
    // Writes the lists that hold names.
    void flush();
    // Writes the lists that hold names, then tells the totals on the owner's thread.
    void finish(std::function<void(const Totals&)> ended);

private:
    QThread mThread;
    // Lives on mThread: the queued calls run there.
    QObject mWorker;
    // Touched on mThread only.
    RestoreLists mLists;
};
