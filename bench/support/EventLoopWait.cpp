#include "EventLoopWait.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

bool EventLoopWait::until(const std::function<bool()>& condition, int timeoutMs) {
    if (condition())
        return true;
    QEventLoop loop;
    bool held = false;
    // The loop is about to sleep once it has handled every event that came: whatever the program
    // did in them (a finished signal, a child's end, a job's hand-back) is then looked at, and
    // nothing wakes the program while it works or waits for its own events.
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    const QMetaObject::Connection look =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            held = held || condition();
            if (held)
                loop.quit();
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(look);
    return held || condition();
}

QSet<qint64> EventLoopWait::children() {
    QSet<qint64> pids;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + '/' + task + "/children");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : file.readAll().split(' '))
            if (!pid.trimmed().isEmpty())
                pids.insert(pid.trimmed().toLongLong());
    }
    return pids;
}
