/*
 * Keeps the byte totals of a run and derives each progress record from them. finished() adds a
 * file to the totals for good, while underWay() only projects the current file on top of them, so
 * it can be called repeatedly before the file's one finished(). Rates are averages since
 * construction, when the clock starts.
 */
#include "ProgressTally.h"

#include <algorithm>

ProgressTally::ProgressTally(qint64 listBytes) : mListBytes(listBytes) {
    mClock.start();
}

ProgressTally::Outcome ProgressTally::outcomeOf(const QString& itemized) {
    if (!itemized.startsWith('<') && !itemized.startsWith('>'))
        return Outcome::InSync;
    return itemized.mid(2).startsWith("+++++++++") ? Outcome::Full : Outcome::Incremental;
}

ProgressRecord ProgressTally::finished(const QString& name, qint64 size, qint64 sent, Outcome outcome) {
    sent = std::clamp<qint64>(sent, 0, size);
    mHandled += size;
    mMoved += sent;
    // A 1000-byte file with 300 bytes sent adds 1000 to handled, 300 to moved and 700 to skipped.
    mSkipped += size - sent;
    ProgressRecord record = base(name, size, mHandled, mMoved);
    record.offset = sent;
    record.percent = 100;
    record.type = outcome == Outcome::Full          ? QStringLiteral("FULL")
                  : outcome == Outcome::Incremental ? QStringLiteral("INCREMENTAL")
                                                    : QStringLiteral("FILE IN SYNC");
    return record;
}

ProgressRecord ProgressTally::underWay(const QString& name, qint64 size, qint64 done) const {
    done = std::clamp<qint64>(done, 0, size);
    ProgressRecord record = base(name, size, mHandled + done, mMoved + done);
    record.offset = done;
    // Capped at 99 even when done equals size, because 100 is left to finished(); an empty file
    // stays at 0 and avoids the division.
    record.percent = size > 0 ? int(std::min<qint64>(99, done * 100 / size)) : 0;
    record.type = QStringLiteral("FULL");
    return record;
}

ProgressRecord ProgressTally::base(const QString& name, qint64 size, qint64 handled, qint64 moved) const {
    ProgressRecord record;
    record.name = name;
    record.size = size;
    record.totalTransferred = handled;
    // Files that turn out larger than the list said raise the total, so handled never exceeds it.
    record.totalSize = std::max(mListBytes, handled);
    record.cumulativeSkipped = mSkipped;
    // At least one millisecond, so the rate never divides by zero.
    const double seconds = std::max<qint64>(1, mClock.elapsed()) / 1000.0;
    record.bytesPerSecond = moved / seconds;
    const qint64 left = std::max<qint64>(0, mListBytes - handled);
    record.remainingSeconds = record.bytesPerSecond >= 1.0 ? qint64(left / record.bytesPerSecond) : 0;
    return record;
}
