#include "OtherProgramLock.h"

#include "EventWait.h"
#include "FileLock.h"

OtherProgramLock::OtherProgramLock(const QString& filePath) {
    // Made by our own lock first, so that the side file has the mode the programs give it.
    FileLock probe(filePath);
    if (!probe.tryLock())
        return;
    probe.unlock();
    // flock(1) holds the lock while cat waits for the input the test closes at release().
    mHolder.start(QStringLiteral("flock"),
                  {QStringLiteral("-x"), FileLock::lockFilePathFor(filePath), QStringLiteral("cat")});
    if (!mHolder.waitForStarted(10000))
        return;
    mHeld = EventWait::until([&] { return !FileLock(filePath).tryLock(); }, 30000);
}

OtherProgramLock::~OtherProgramLock() {
    release();
}

void OtherProgramLock::release() {
    if (mHolder.state() == QProcess::NotRunning)
        return;
    mHolder.closeWriteChannel();
    if (!mHolder.waitForFinished(10000)) {
        mHolder.kill();
        mHolder.waitForFinished(10000);
    }
    mHeld = false;
}
