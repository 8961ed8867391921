/*
 * Turns the start of the cancel and throttle files into a stop, a pause or a rate. Nothing is
 * cached, so a change on disk counts from the next call.
 */
#include "ControlFiles.h"

#include <QFile>

#include <algorithm>

ControlFiles::ControlFiles(const QString& cancelPath, const QString& throttlePath)
    : mCancelPath(cancelPath), mThrottlePath(throttlePath) {}

QString ControlFiles::firstWord(const QString& path) {
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The trimmed text counts as a whole, not just its first word: "50 abc" is no number and reads
    // as 100.
    return QString::fromUtf8(file.read(64)).trimmed();
}

bool ControlFiles::cancelRequested() const {
    return firstWord(mCancelPath) == "3";
}

int ControlFiles::throttlePercent() const {
    bool isNumber = false;
    const int value = firstWord(mThrottlePath).toInt(&isNumber);
    if (!isNumber)
        return 100;
    if (value == -1)
        return -1;
    if (value <= 0 || value >= 100)
        return 100;
    return value;
}

qint64 ControlFiles::rateFor(qint64 baseKBps, int percent) {
    if (baseKBps <= 0 || percent >= 100 || percent < 0)
        return baseKBps;
    // The division rounds down: 50 KiB/s at 1 percent would give 0, which means no limit, so the
    // result is held at 1 or more.
    return std::max<qint64>(1, baseKBps * percent / 100);
}
