#pragma once

#include "ChildExits.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace backupbench {

// One child of the daemon: a transfer-tool process (an engine on a list, or a login check),
// from when it was first seen until it was seen gone, and the rsync it started.
struct ChildLife {
    qint64 pid = 0;
    qint64 first = 0;
    qint64 last = 0;
    QString list;
    int listLines = 0;
    qint64 rsyncPid = 0;
    qint64 rsyncFirst = 0;
    qint64 rsyncLast = 0;
    // When the process exited, in milliseconds of the monotonic clock; none while it runs.
    std::optional<double> exitMs;
    bool upload() const { return !list.isEmpty(); }
};

// The daemon's children, found through /proc without touching the daemon.
class ChildWatch {
public:
    explicit ChildWatch(qint64 daemonPid) : mDaemon(daemonPid) {}

    void poll(qint64 now);
    QList<ChildLife> lives() const;

private:
    static ChildLife started(const QStringList& arguments, qint64 first);
    static void watchRsync(qint64 pid, ChildLife& life, qint64 now);

    qint64 mDaemon;
    QMap<qint64, qint64> mFirstSeen;
    QMap<qint64, ChildLife> mLives;
    ChildExits mExits;
};

} // namespace backupbench
