/*
 * Collects timestamped lines in a pool and moves them to a file kept near a fixed size. A flush,
 * or a pool grown past the limit, takes the pooled text out, cuts the file if it is due and
 * appends the text. The methods ending in Locked take no mutex themselves, so a caller must hold
 * mLock; as QMutex is not recursive by default, code holding it must not call a public method
 * here.
 */
#include "LogWritter.h"

#include "DateFormat.h"
#include "PrivateFolder.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

LogWritter& LogWritter::SharedLogWritter() {
    static LogWritter shared;
    return shared;
}

void LogWritter::SetLogFileLocation(const QString& path) {
    QMutexLocker locker(&mLock);
    mLogFileLocation = path;
}

QString LogWritter::logFileLocation() const {
    QMutexLocker locker(&mLock);
    return mLogFileLocation;
}

void LogWritter::WriteLogMessage(const QString& message, bool flush) {
    const QString line =
        DateFormat::format(QDateTime::currentDateTime(), "%a %b %d %Y %I:%M %p") + " : " + message + " \n\n";
    QMutexLocker locker(&mLock);
    QString text;
    if (flush) {
        text = mMessagePool + line;
        mMessagePool.clear();
    } else {
        mMessagePool += line;
        // The size counts UTF-16 units, not the bytes that reach the file: a pool of exactly
        // 1048576 units still waits, one more sends it out.
        if (mMessagePool.size() <= kLimit)
            return;
        text.swap(mMessagePool);
    }
    if (mLogFileLocation.isEmpty() || text.isEmpty())
        return;
    truncateLocked();
    appendLocked(text.toUtf8());
}

void LogWritter::TruncateLogFile() {
    QMutexLocker locker(&mLock);
    truncateLocked();
}

void LogWritter::AppendMessagePool(const QString& text) {
    QMutexLocker locker(&mLock);
    mMessagePool += text;
}

void LogWritter::ClearMessagePool() {
    QMutexLocker locker(&mLock);
    mMessagePool.clear();
}

// rename(2) replaces the log in one step: a reader sees the old log or the cut one, never a
// half-written file, and no shell runs.
void LogWritter::truncateLocked() {
    QFile log(mLogFileLocation);
    const qint64 size = log.size();
    if (size < kLimit || !log.open(QIODevice::ReadOnly))
        return;
    // A log of 2000000 bytes keeps its last 200000. The cut counts bytes, so the kept part may
    // begin in the middle of a line.
    const qint64 kept = size * 10 / 100;
    log.seek(size - kept);
    const QByteArray tail = log.read(kept);
    log.close();
    const QString temporary = mLogFileLocation + "_temp";
    // A file left under this name would make the NewOnly open below fail.
    QFile::remove(temporary);
    QFile cut(temporary);
    if (!cut.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        cut.write(tail) != tail.size()) {
        cut.remove();
        return;
    }
    cut.close();
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(mLogFileLocation).constData()) != 0)
        QFile::remove(temporary);
}

void LogWritter::appendLocked(const QByteArray& text) {
    PrivateFolder::ensureParentOf(mLogFileLocation);
    QFile log(mLogFileLocation);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        log.write(text);
}
