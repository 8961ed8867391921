/*
 * Waits by asking a condition between passes of the event loop; TestTime::scaled stretches the
 * time-outs, while forMilliseconds waits the plain number.
 */
#include "EventWait.h"

#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

bool EventWait::until(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, TestTime::scaled(timeoutMs));
}

bool EventWait::untilTurnEnds(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(TestTime::scaled(timeoutMs));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // One pass: the events posted while it runs wait for the next.
        QCoreApplication::processEvents();
        // The second look skips the sleep once the pass has fulfilled the condition. QTest::qSleep
        // blocks the thread without running events and keeps the loop from spinning.
        if (!done())
            QTest::qSleep(1);
    }
    return true;
}

void EventWait::forMilliseconds(int milliseconds) {
    QTest::qWait(milliseconds);
}

QString EventWait::daemonTrace() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString(""), true);
    return tessaryExtension::loadStringFromFile(TSLocalizedString("DaemonTraceFilePath"));
}
