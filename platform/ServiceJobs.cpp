/*
 * Builds systemctl argument lists for disabling a unit and runs the per-user one synchronously,
 * blocking the caller until systemctl ends or a wait times out.
 */
#include "ServiceJobs.h"

#include "ChildLifetime.h"

#include <QProcess>

namespace {

// systemctl answers at once; a manager that does not answer within this is not waited for.
constexpr int kTimeoutMs = 60000;

} // namespace

bool ServiceJobs::isUnitName(const QString& unit) {
    // An argument ends at its first NUL, so "a.service", NUL, "b" would reach systemctl as
    // "a.service"; an empty name fails too.
    return !unit.isEmpty() && !unit.startsWith('-') && !unit.contains('/') && unit != "." && unit != ".." &&
           !unit.contains(QChar(0)) && !unit.contains('\n');
}

QStringList ServiceJobs::userDisableArguments(const QString& unit) {
    return {"--user", "disable", "--now", unit};
}

QStringList ServiceJobs::globalDisableArguments(const QString& unit) {
    return {"--global", "disable", unit};
}

bool ServiceJobs::disableUserUnit(const QString& unit, QString* error) {
    if (!isUnitName(unit)) {
        if (error)
            *error = "not a unit name: " + unit;
        return false;
    }
    QProcess process;
    ChildLifetime::endWithParent(process);
    // systemctl explains failures on stderr; merging the channels lets the readAll() below pick
    // that up.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("systemctl", userDisableArguments(unit));
    if (!process.waitForStarted(kTimeoutMs)) {
        if (error)
            *error = "systemctl could not be started: " + process.errorString();
        return false;
    }
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        // Reaps the killed child, so that process is not destroyed while it still runs.
        process.waitForFinished();
        if (error)
            *error = "systemctl did not answer";
        return false;
    }
    // The exit code means something only after a normal exit, so a crash counts as failure
    // whatever the code.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && error)
        *error = QString("systemctl ended with %1: %2")
                     .arg(process.exitCode())
                     .arg(QString::fromUtf8(process.readAll()).trimmed());
    return ok;
}
