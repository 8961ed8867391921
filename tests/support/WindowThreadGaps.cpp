#include "WindowThreadGaps.h"

#include <QFile>
#include <QList>

#include <algorithm>

WindowThreadGaps::WindowThreadGaps(const QString& record) : mRecord(record) {}

qint64 WindowThreadGaps::longestMs(qint64 fromMs, qint64 untilMs) const {
    QFile file(mRecord);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 longest = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const qint64 end = fields.at(0).toLongLong();
        if (end >= fromMs && end <= untilMs)
            longest = std::max(longest, fields.at(1).toLongLong());
    }
    return longest;
}
