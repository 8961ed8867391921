/*
 * Registers itself as the trace sink's writer and keeps each line in memory, under a mutex so that
 * lines may arrive from another thread during a read.
 */
#include "TraceCapture.h"

#include "TraceSink.h"

TraceCapture::TraceCapture() {
    TraceSink::setWriter([this](const QString& line) {
        QMutexLocker locker(&mLock);
        mLines.append(line);
    });
}

TraceCapture::~TraceCapture() {
    // The writer holds this object's address, so it is taken out before the members go.
    TraceSink::setWriter(nullptr);
}

QStringList TraceCapture::lines() const {
    QMutexLocker locker(&mLock);
    return mLines;
}

bool TraceCapture::contains(const QString& text) const {
    QMutexLocker locker(&mLock);
    for (const QString& line : mLines)
        if (line.contains(text))
            return true;
    return false;
}
