/*
 * Opens the logs a user can ask for and writes the line that closes a session. Both single-file
 * logs go through showRunningLog, which opens the file or shows a notice in its place, while the
 * logout line is guarded by a flag that a new login clears.
 */
#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "LogFileCleanup.h"
#include "TSBackupProgressLogger.h"

#include <QFileInfo>

void NorvaneforMacController::showSessionLog() {
    if (mWindows)
        mWindows->showSessionLogs(pathForApplicationFile(kSessionLogsFolderPath));
}

void NorvaneforMacController::showInteractiveLog() {
    showRunningLog(kInteractiveSessionLog,
                   QStringLiteral(" Interactive Backup/Restore Log has not been created "));
}

void NorvaneforMacController::showScheduledBackupLog() {
    showRunningLog(kScheduledBackupLog, QStringLiteral(" Scheduled Backup Log has not been created "));
}

// A log not written yet is said rather than opened as an empty file.
void NorvaneforMacController::showRunningLog(unsigned index, const QString& missing) {
    if (!mWindows)
        return;
    const QString path = pathForApplicationFile(index);
    // A missing path and a folder of that name both fail this test and lead to the notice; an
    // existing but empty file is still opened.
    if (QFileInfo(path).isFile()) {
        mWindows->openLogFile(path);
        return;
    }
    const SheetRequest request =
        SheetRequest::notice(QStringLiteral("Log Missing"), applicationName(), missing);
    // The sheet's context is registered with mSheets before the window shows the sheet, the same
    // order writeQuotaLineOnce keeps.
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

void NorvaneforMacController::cleanupLogFiles() {
    LogFileCleanup::cleanupApplicationLogFiles();
}

QString NorvaneforMacController::sessionFilePath() const {
    return mChanges->sessionFilePath();
}

// Once per session: a disconnect and the end of the session's run may both ask for it.
void NorvaneforMacController::logoutStr() {
    // With no account name nothing is written and the flag stays clear. After a disconnect has
    // written the line, a second call from the end of the run returns here.
    if (mFlags.logoutLineWritten || mSession.gNorvaneUserName.isEmpty())
        return;
    mFlags.logoutLineWritten = true;
    const QString line = QString("%1 has logged out").arg(mSession.gNorvaneUserName);
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    logger.logTessarySession(line, true);
    // The general session log gets the line in any case; the operation's own file gets it only
    // when there is a path for one.
    if (!sessionFilePath().isEmpty())
        logger.writeSessionLog(line, sessionFilePath(), true);
}

void NorvaneforMacController::writeLogoutLine() {
    logoutStr();
}
