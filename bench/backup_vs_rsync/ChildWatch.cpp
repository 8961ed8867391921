/*
 * Samples the daemon's process tree from /proc: each poll() lists its children, opens a ChildLife
 * for a new transfer-tool process and moves the last-seen times of that process and its rsync
 * forward. Those times are only as exact as the polls are close together; the precise exit time
 * comes from ChildExits and is joined in by lives().
 */
#include "ChildWatch.h"

#include <QDir>
#include <QFile>

namespace backupbench {

namespace {

// The kernel lists a child under the thread that forked it, so the files of all threads are read;
// a thread that ends meanwhile is skipped.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + "/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : file.readAll().split(' '))
            if (child.trimmed().toLongLong() > 0)
                children.append(child.trimmed().toLongLong());
    }
    return children;
}

QStringList commandLineOf(qint64 pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

int lineCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2, an empty file
    // gives 0.
    return int(text.count('\n')) + (text.isEmpty() || text.endsWith('\n') ? 0 : 1);
}

} // namespace

void ChildWatch::poll(qint64 now) {
    for (const qint64 pid : childrenOf(mDaemon)) {
        // Noted even before the command line names the tool, so that a life starts when the fork
        // was first seen, not after the exec.
        if (!mFirstSeen.contains(pid))
            mFirstSeen.insert(pid, now);
        if (!mLives.contains(pid)) {
            // Between its fork and its exec a child still shows the daemon's command line.
            const QStringList arguments = commandLineOf(pid);
            if (!arguments.value(0).contains("transfer-tool"))
                continue;
            ChildLife life = started(arguments, mFirstSeen.value(pid));
            life.pid = pid;
            mLives.insert(pid, life);
            mExits.watch(pid);
        }
        ChildLife& life = mLives[pid];
        life.last = now;
        watchRsync(pid, life, now);
    }
}

QList<ChildLife> ChildWatch::lives() const {
    QList<ChildLife> lives = mLives.values();
    for (ChildLife& life : lives)
        life.exitMs = mExits.exitOf(life.pid);
    return lives;
}

ChildLife ChildWatch::started(const QStringList& arguments, qint64 first) {
    ChildLife life;
    life.first = life.last = first;
    // The quota's size runs ("-j", "-J") read a list too, but send nothing: they are no engine.
    if (arguments.contains("-j") || arguments.contains("-J"))
        return life;
    for (const QString& argument : arguments)
        if (argument.startsWith("--files-from="))
            life.list = argument.mid(13);
    // The daemon writes the list before it starts the engine, and the next list only after
    // this engine has ended.
    if (life.upload())
        life.listLines = lineCount(life.list);
    return life;
}

void ChildWatch::watchRsync(qint64 pid, ChildLife& life, qint64 now) {
    for (const qint64 child : childrenOf(pid)) {
        // The first child seen is taken as the engine's rsync; a later one with another pid leaves
        // its times alone.
        if (life.rsyncPid == 0) {
            life.rsyncPid = child;
            life.rsyncFirst = now;
        }
        if (child == life.rsyncPid)
            life.rsyncLast = now;
    }
}

} // namespace backupbench
