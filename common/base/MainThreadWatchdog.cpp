/*
 * Measures how long the event loop goes without a tick and splits each gap into running, waiting
 * for a processor and blocked time. The constructor takes the first readings, and each tick
 * compares new ones with them and keeps them for the next. The record file is written only for
 * longer gaps.
 */
#include "MainThreadWatchdog.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace {

constexpr int kTickMs = 10;
// Shorter gaps are the timer's own jitter and the ordinary work of a turn.
constexpr qint64 kRecordedGapMs = 30;

} // namespace

MainThreadWatchdog::MainThreadWatchdog(const QString& recordPath) : mRecordPath(recordPath) {
    mTimer.setInterval(kTickMs);
    mTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mTimer, &QTimer::timeout, [this] { tick(); });
    mSinceTick.start();
    mTimes = ThreadSchedulerTimes::ofThisThread();
    mTimer.start();
}

void MainThreadWatchdog::tick() {
    const qint64 gapNs = mSinceTick.nsecsElapsed();
    mSinceTick.restart();
    const ThreadSchedulerTimes times = ThreadSchedulerTimes::ofThisThread();
    const qint64 processorWaitNs = std::max<qint64>(0, times.waitingNs - mTimes.waitingNs);
    // What neither running nor waiting explains: a gap of 120 ms with 50 running and 30 waiting
    // leaves 40 blocked. The clock and the thread's times are read one after the other, so the
    // difference can fall below zero and is clamped.
    const qint64 blockedNs =
        std::max<qint64>(0, gapNs - processorWaitNs - (times.runningNs - mTimes.runningNs));
    mTimes = times;
    mLongest = std::max(mLongest, double(gapNs) / 1e9);
    const qint64 gapMs = gapNs / 1000000;
    if (mRecordPath.isEmpty() || gapMs < kRecordedGapMs)
        return;
    QFile record(mRecordPath);
    if (record.open(QIODevice::Append))
        record.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                     QByteArray::number(gapMs) + ' ' + QByteArray::number(processorWaitNs / 1000000) + ' ' +
                     QByteArray::number(blockedNs / 1000000) + '\n');
}

double MainThreadWatchdog::longestGapSeconds() const {
    // The gap still open counts too, so a stall is seen before the tick that ends it.
    return std::max(mLongest, double(mSinceTick.nsecsElapsed()) / 1e9);
}

void MainThreadWatchdog::watchWhereAsked(QCoreApplication& application) {
    const QString record = qEnvironmentVariable(kRecordVariable);
    if (record.isEmpty())
        return;
    QTimer::singleShot(0, &application, [&application, record] {
        auto* watchdog = new MainThreadWatchdog(record);
        // Deleted while the application still exists, since the timer needs its thread's event
        // handling.
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [watchdog] { delete watchdog; });
    });
}
