/*
 * Posts the work as lambdas to an object living on a private thread, whose event loop runs them
 * one at a time, so the list state needs no lock. Written lists and the final totals travel back
 * as lambdas queued to this object.
 */
#include "RestoreListWriter.h"

#include "RunListFiles.h"

RestoreListWriter::RestoreListWriter(const QString& listTemplatePath, RestoreLists::Write write,
                                     RestoreLists::HandOver handOver, QObject* parent)
    : QObject(parent),
      mLists(
          [listTemplatePath](int number) { return RunListFiles::numberedListPath(listTemplatePath, number); },
          std::move(write),
          [this, handOver = std::move(handOver)](const QString& path, int engine, int names) {
              // Runs on the lists' thread. With this object as the context, Qt drops a hand-over
              // still queued when the object is destroyed.
              QMetaObject::invokeMethod(
                  this, [handOver, path, engine, names] { handOver(path, engine, names); },
                  Qt::QueuedConnection);
          }) {
    mThread.setObjectName(QStringLiteral("restore lists"));
    mWorker.moveToThread(&mThread);
    mThread.start();
}

RestoreListWriter::~RestoreListWriter() {
    // The thread must have ended before the members go, as a lambda running there still uses
    // mLists.
    mThread.quit();
    mThread.wait();
}

void RestoreListWriter::add(const QList<Entry>& entries) {
    QMetaObject::invokeMethod(
        &mWorker,
        [this, entries] {
            for (const Entry& entry : entries)
                mLists.add(entry.name, entry.folderLine, entry.isFolder);
        },
        Qt::QueuedConnection);
}

void RestoreListWriter::flush() {
    QMetaObject::invokeMethod(
        &mWorker, [this] { mLists.flush(); }, Qt::QueuedConnection);
}

void RestoreListWriter::finish(std::function<void(const Totals&)> ended) {
    QMetaObject::invokeMethod(
        &mWorker,
        [this, ended = std::move(ended)] {
            // Flushed before the totals are read, so that names lost in the last lists are counted
            // too.
            mLists.flush();
            const Totals totals{mLists.names(), mLists.namesNotWritten()};
            QMetaObject::invokeMethod(
                this, [ended, totals] { ended(totals); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
