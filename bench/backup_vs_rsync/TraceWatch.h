#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace backupbench {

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
        for (const QString& marker : markers()) {
            if (!line.contains(marker))
                continue;
            if (!mFirst.contains(marker))
                mFirst.insert(marker, now);
            mLast.insert(marker, now);
            ++mCount[marker];
        }
    }

    QString mPath;
    qint64 mOffset = 0;
    QByteArray mPending;
    QMap<QString, qint64> mFirst;
    QMap<QString, qint64> mLast;
    QMap<QString, int> mCount;
};

} // namespace backupbench
