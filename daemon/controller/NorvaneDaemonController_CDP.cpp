#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "PrivateFolder.h"
#include "TSBackupProgressLogger.h"
#include "TSLogger.h"

#include <QDir>

namespace {

constexpr int kSessionOperationContinuousBackup = 11;
// The date part of a "Continuous_Backup %m-%d-%Y-%H-%M-%S" name: one log serves a whole day.
constexpr qsizetype kSessionTimeSuffix = 9;
constexpr qsizetype kSessionDateLength = 10;
const char* const kSessionSeparator = "--------------------------------------------------\n";

} // namespace

LoginDetails::Details NorvaneDaemonController::lastUserLoginDetails() const {
    return LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
}

// A scheduled run under way is no continuous run: its flags, account and job stay as they are.
void NorvaneDaemonController::forgetContinuousRun() {
    if (mISCDPBackupRunning) {
        cancelBackupProcess();
        mIsRunning = mISCDPBackupRunning = false;
    }
    mCDPBackupFiles.clear();
}

// A round, like the daemon's other ticks, never starts inside another tick's wait.
void NorvaneDaemonController::checkCDP() {
    guardedTick([this] { startCDPBackup(); }, "checkCDP");
}

void NorvaneDaemonController::createLogForCDPOperation() {
    chooseCDPSessionLog();
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    logger.writeSessionLog(QString::fromLatin1(kSessionSeparator), mSessionFilePath, true);
    logger.writeSessionLog(QString("Successfully logged on to '%1' account").arg(currentNorvaneUserName()),
                           mSessionFilePath, true);
}

void NorvaneDaemonController::chooseCDPSessionLog() {
    const QString folder = QString("%1/SessionLogs/").arg(pathForApplicationFile(kApplicationRootFolderPath));
    const QString newName = TSLogger::constructSessionFileNameforOperarion(kSessionOperationContinuousBackup);
    const QString newDate = newName.section(' ', 1);
    mSessionFilePath = folder + newName;
    for (const QString& entry : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (entry.startsWith('.') || !entry.contains(' '))
            continue;
        const QString date = entry.section(' ', 1);
        const qsizetype compared = date.size() - kSessionTimeSuffix;
        // A name too short to hold a date is never taken for today's log.
        if (entry.section(' ', 0, 0) != QLatin1String("Continuous_Backup") || compared < kSessionDateLength)
            continue;
        if (date.left(compared) == newDate.left(compared)) {
            mSessionFilePath = folder + entry;
            break;
        }
    }
    PrivateFolder::ensure(folder);
}

void NorvaneDaemonController::setUserData(const LoginDetails::Details& loginDetails) {
    setRunUserNames(loginDetails.norvaneUsername(), loginDetails.tessaryUserName());
    gPasswordString = loginDetails.norvanePassword();
    gUserAtServer = loginDetails.userAtServer();
    gServerName = loginDetails.serverName();
}
