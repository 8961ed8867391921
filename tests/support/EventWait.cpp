#include "EventWait.h"

#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool EventWait::until(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void EventWait::forMilliseconds(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    until([&waited, milliseconds] { return waited.elapsed() >= milliseconds; }, milliseconds + 1000);
}

QString EventWait::daemonTrace() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
    return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
}
