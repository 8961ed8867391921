/*
 * Waits by running the event loop, so that timers and queued signals are still delivered; only the
 * conditional wait is stretched for a slow machine.
 */
#include "EventWait.h"

#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QTest>

bool EventWait::until(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, TestTime::scaled(timeoutMs));
}

void EventWait::forMilliseconds(int milliseconds) {
    QTest::qWait(milliseconds);
}

QString EventWait::daemonTrace() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
    return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
}
