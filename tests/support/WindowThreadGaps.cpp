/*
 * Reads a record of event loop gaps and answers how long the longest was. The file is read anew
 * for each question, and one that cannot be opened counts as no gaps.
 */
#include "WindowThreadGaps.h"

#include <QFile>
#include <QList>

#include <algorithm>

WindowThreadGaps::WindowThreadGaps(const QString& record) : mRecord(record) {}

QList<WindowThreadGaps::Gap> WindowThreadGaps::gaps() const {
    QFile file(mRecord);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Gap> gaps;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Skips the empty piece after a final newline.
        if (fields.size() == 3)
            gaps << Gap{fields.at(0).toLongLong(), fields.at(1).toLongLong(), fields.at(2).toLongLong()};
    }
    return gaps;
}

qint64 WindowThreadGaps::longestMs(qint64 fromMs, qint64 untilMs) const {
    qint64 longest = 0;
    // A gap counts where it ends, even if it began before fromMs.
    for (const Gap& gap : gaps())
        if (gap.endMs >= fromMs && gap.endMs <= untilMs)
            longest = std::max(longest, gap.ms);
    return longest;
}

qint64 WindowThreadGaps::longestOwnMs() const {
    qint64 longest = 0;
    // A 300 ms gap with 250 ms of processor wait counts as 50.
    for (const Gap& gap : gaps())
        longest = std::max(longest, gap.ms - gap.processorWaitMs);
    return longest;
}
