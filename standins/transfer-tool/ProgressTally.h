#pragma once

#include "ProgressRecord.h"

#include <QElapsedTimer>

// The running totals of one transfer run, from which each progress record is made: bytes
// handled, bytes found already on the account, the average rate of the bytes really moved
// and the time the rest of the list should take at that rate.
class ProgressTally {
public:
    enum class Outcome { Full, Incremental, InSync };

    explicit ProgressTally(qint64 listBytes);

    // A file's itemized changes as rsync prints them ("<f+++++++++", ">f.st......", ".f        "):
    // moved whole, moved in part, or found as it was; either way of moving counts.
    static Outcome outcomeOf(const QString& itemized);

    // A file is complete: sent is what crossed the line for it (0 for a file in sync).
    ProgressRecord finished(const QString& name, qint64 size, qint64 sent, Outcome outcome);
    // A file is under way: done bytes of it so far.
    ProgressRecord underWay(const QString& name, qint64 size, qint64 done) const;

private:
    ProgressRecord base(const QString& name, qint64 size, qint64 handled, qint64 moved) const;

    qint64 mListBytes;
    qint64 mHandled = 0;
    qint64 mSkipped = 0;
    qint64 mMoved = 0;
    QElapsedTimer mClock;
};
