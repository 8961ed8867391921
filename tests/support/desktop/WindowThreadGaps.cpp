/*
 * Finds the longest gap in a record of four numbers a line, as recorded or less the waits that
 * were not the program's own. Each query reads the file again, so it sees lines added since.
 */
#include "WindowThreadGaps.h"

#include "DisplayLateness.h"

#include <QFile>
#include <QList>

#include <algorithm>

WindowThreadGaps::WindowThreadGaps(const QString& record) : mRecord(record) {}

QList<WindowThreadGaps::Gap> WindowThreadGaps::gaps() const {
    QFile file(mRecord);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Gap> gaps;
    // The empty piece after the last newline has one field and is dropped, as is a line cut short.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            gaps << Gap{fields.at(0).toLongLong(), fields.at(1).toLongLong(), fields.at(2).toLongLong(),
                        fields.at(3).toLongLong()};
    }
    return gaps;
}

qint64 WindowThreadGaps::longestMs(qint64 fromMs, qint64 untilMs) const {
    qint64 longest = 0;
    for (const Gap& gap : gaps())
        if (gap.endMs >= fromMs && gap.endMs <= untilMs)
            longest = std::max(longest, gap.ms);
    return longest;
}

qint64 WindowThreadGaps::longestOwnMs(const DisplayLateness* display) const {
    qint64 longest = 0;
    for (const Gap& gap : gaps()) {
        // Only while the thread was blocked can it have been waiting for the display's answer.
        const qint64 displayWait =
            display == nullptr
                ? 0
                : std::min(gap.blockedMs, display->lateMsWithin(gap.endMs - gap.ms, gap.endMs));
        // A 500 ms gap with 100 ms of processor wait, 200 ms blocked and a display 300 ms late
        // counts as 500 - 100 - 200 = 200 ms.
        longest = std::max(longest, gap.ms - gap.processorWaitMs - displayWait);
    }
    return longest;
}
