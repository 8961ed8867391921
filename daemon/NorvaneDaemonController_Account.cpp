/*
 * Checks an account's login by running the transfer tool and reading the result from its output
 * file, and logs a user's logout. isValidUser() starts the tool with the environment from
 * transferEnvironment(), and isLoginSuccess() then parses the file it left, so the run has to end
 * before the parse. The check can also change mIsUseSSL, both in memory and in the preference
 * file, and that change outlasts the call.
 */
#include "NorvaneDaemonController.h"

#include "PropertyList.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int kLoginAttempts = 6;
// Attempts count from 1, so 1 to 3 may use the tunnel and 4 to 6 go direct. A value above
// kLoginAttempts would remove the fallback.
constexpr int kFirstDirectAttempt = 4;
// The tool gives up after its own 60-second time-out; the wait allows for its start and end.
constexpr int kLoginCheckWaitMs = 90000;

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

} // namespace

QProcessEnvironment NorvaneDaemonController::transferEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment because the argument list is written to the trace
    // log by isValidUser().
    environment.insert(mIsOrkaUser ? "ORKA_PASSWORD" : "RSYNC_PASSWORD", gPasswordString);
    return environment;
}

// A trial run of the transfer tool that only logs in. Three attempts go through the tunnel
// when SSL is on; after those the connection falls back to direct for good.
bool NorvaneDaemonController::isValidUser(const QString& user) {
    if (mIsOrkaUser)
        return true;
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        killPreviousTessarySchRsyncExcutables();
        startRSyncOperation();
        if (attempt >= kFirstDirectAttempt && mIsUseSSL) {
            TSLogger::logDaemonSession(QString(
                "Primary connection has failed. Switching to alternate connection. Reason : Connection may "
                "fail "
                "if the firewall settings do not allow necessary privileges for the application to run."));
            mIsUseSSL = false;
            const QString preferencePath = pathForApplicationFile(kDeamonPreferencePath);
            // The whole dictionary is read and written back so that the other preferences survive
            // the change of this one key.
            QVariantMap preferences = PropertyList::readDictionary(preferencePath);
            preferences["SKeyL"] = false;
            PropertyList::write(preferencePath, preferences);
        }
        const QString port = TSLocalizedString(mIsUseSSL ? "DSSLPort" : "NonSSLPort");
        const QString target = mIsUseSSL ? QString("%1@localhost::tessary").arg(user)
                                         : QString("%1@%2::tessary").arg(user, gServerName);
        const QStringList arguments = {"-n", "-vvv", "-t", "-z", "--timeout=60", "--port=" + port, target};
        const QString output = pathForApplicationFile(kSchedulerLoginInfo);
        trace(QString("Login check: %1 %2 > %3").arg(mTessaryExecutorPath, arguments.join(' '), output));
        QDir().mkpath(QFileInfo(output).path());
        // Without this, a success line left by an earlier run could be taken for the result of
        // this one.
        QFile::remove(output);
        QProcess check;
        check.setProcessEnvironment(transferEnvironment());
        check.setStandardOutputFile(output);
        check.setStandardErrorFile(QProcess::nullDevice());
        check.start(mTessaryExecutorPath, arguments);
        // False means a time-out or a tool that did not start. The second wait lets the killed
        // process end before its output is read. Six timed-out attempts block the caller for at
        // least nine minutes (6 x 90 s).
        if (!check.waitForFinished(kLoginCheckWaitMs)) {
            check.kill();
            check.waitForFinished();
        }
        QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner);
        if (isLoginSuccess())
            return true;
    }
    return false;
}

bool NorvaneDaemonController::isLoginSuccess() const {
    trace("Start of isLoginSuccess  ");
    const QString text = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    const QString marker = QStringLiteral("_exit_cleanup(code=");
    for (const QString& line : text.split('\n')) {
        if (!line.startsWith(QLatin1String("_exit_cleanup")))
            continue;
        const qsizetype at = line.indexOf(marker);
        if (at < 0 || at + marker.size() >= line.size())
            continue;
        // The first line with a code decides. "_exit_cleanup(code=0, file=x" leaves "0, file=x",
        // cut at the comma to "0", which is success; "code=10," gives "10" and fails. With no such
        // line the login counts as failed.
        return line.mid(at + marker.size()).section(',', 0, 0) == QLatin1String("0");
    }
    return false;
}

void NorvaneDaemonController::logoutStr() {
    if (isUpdatedUserLogoutMsg || gNorvaneUserName.isEmpty())
        return;
    // Set only once there is a name to log, so a call made with an empty name does not use up the
    // single message.
    isUpdatedUserLogoutMsg = true;
    const QString line = QString("%1 has logged out").arg(gNorvaneUserName);
    TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
}
