#include "NorvaneforMacController.h"

#include "ClassicEngine.h"
#include "OrkaEngine.h"
#include "TSLogger.h"

// The account's kind is the one place that tells the engines apart; the run asks its kind.
const EngineKind& NorvaneforMacController::runEngineKind() const {
    static const ClassicEngine classic;
    static const OrkaEngine orka;
    if (mSession.mIsOrkaUser)
        return orka;
    return classic;
}

// The program's own environment never holds the password: another program could read it from
// /proc, and every later child would inherit it.
void NorvaneforMacController::SavePassword() {
    mNextChildEnvironment = runEngineKind().environment(QProcessEnvironment::systemEnvironment(),
                                                        currentTessaryUserPassword(), {}, 1);
}

// Keys outside the application's path table name no file of this program.
QString NorvaneforMacController::runFilePath(const QString& key) const {
    if (key.isEmpty())
        return QString();
    for (unsigned index = 0; index < applicationFileCount(); ++index)
        if (keyForApplicationFile(index) == key)
            return pathForApplicationFile(index);
    return QString();
}

void NorvaneforMacController::logRunLine(const QString& line) {
    TSLogger::logTessarySession(line);
    if (!mRun.mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(line, mRun.mSessionFilePath);
}

// The application's own tools stop on "3" in their cancel file; the run counts as over, so the
// daemon and the monitor no longer see an interactive backup.
void NorvaneforMacController::stopRun() {
    trace(QStringLiteral("The interactive backup cannot go on and is stopped"));
    stopRSyncOperation();
    mThrottleInfoTimer.stop();
    mRun.mIsBackupCancel = true;
    mFlags.backupRunning = false;
    clearInteractiveBackupStatus();
}
