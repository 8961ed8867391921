#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace backupbench {

// A child's end as the daemon's process wrapper traced it: when the daemon noticed it and when
// the one-second timer of its end notice started, in milliseconds of the monotonic clock.
struct TracedChildEnd {
    qint64 pid = 0;
    double noticedMs = 0;
    double timerStartedMs = 0;
};

// New lines of the daemon's trace log, each with the time it was first seen. The daemon
// flushes the lines watched here as it writes them, so that time is when they were written,
// to within the poll.
class TraceWatch {
public:
    explicit TraceWatch(QString path) : mPath(std::move(path)) {}

    void poll(qint64 now) {
        QFile file(mPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        if (file.size() < mOffset)
            mOffset = 0;
        file.seek(mOffset);
        mPending += file.readAll();
        mOffset = file.pos();
        qsizetype end = 0;
        while ((end = mPending.indexOf('\n')) >= 0) {
            note(QString::fromUtf8(mPending.left(end)), now);
            mPending.remove(0, end + 1);
        }
    }
    std::optional<qint64> first(const QString& marker) const {
        const auto it = mFirst.constFind(marker);
        return it == mFirst.cend() ? std::nullopt : std::optional<qint64>(*it);
    }
    std::optional<qint64> last(const QString& marker) const {
        const auto it = mLast.constFind(marker);
        return it == mLast.cend() ? std::nullopt : std::optional<qint64>(*it);
    }
    int count(const QString& marker) const { return mCount.value(marker); }
    const QList<TracedChildEnd>& childEnds() const { return mChildEnds; }

    static const QStringList& markers() {
        static const QStringList all{"Initiating a configured schedule",
                                     "Start of ExecuteBackup",
                                     "Enumuration Done",
                                     "Start of fireBackupProcessForEnginge1WithFile",
                                     "Start of fireBackupProcessForEnginge2WithFile",
                                     "Start of processLoadSharingForEngine",
                                     "Start of processFinishedOfEngine",
                                     "Entering engine one retry block",
                                     "Entering engine two retry block",
                                     "Start of postScheduleSettings"};
        return all;
    }

private:
    void note(const QString& line, qint64 now) {
        noteChildEnd(line);
        for (const QString& marker : markers()) {
            if (!line.contains(marker))
                continue;
            if (!mFirst.contains(marker))
                mFirst.insert(marker, now);
            mLast.insert(marker, now);
            ++mCount[marker];
        }
    }

    void noteChildEnd(const QString& line) {
        static const QRegularExpression childEnd(
            QStringLiteral("ShellWrapper - child (\\d+) ended: noticed at ([0-9.]+) ms, end notice timer "
                           "started at ([0-9.]+) ms"));
        const QRegularExpressionMatch match = childEnd.match(line);
        if (match.hasMatch())
            mChildEnds.append(
                {match.captured(1).toLongLong(), match.captured(2).toDouble(), match.captured(3).toDouble()});
    }

    QString mPath;
    qint64 mOffset = 0;
    QByteArray mPending;
    QMap<QString, qint64> mFirst;
    QMap<QString, qint64> mLast;
    QMap<QString, int> mCount;
    QList<TracedChildEnd> mChildEnds;
};

} // namespace backupbench
