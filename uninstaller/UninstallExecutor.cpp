/*
 * Carries out an uninstall plan step by step and tells the report how each went. An Authorize step
 * starts the privileged helper, which later steps use for removals; if it is refused, the run ends
 * there. Other failures are reported and the run goes on with the next step. A termination request
 * is looked at between steps, so a step that has begun is finished first.
 */
#include "UninstallExecutor.h"

#include "Authorization.h"
#include "LoginItemRegistry.h"
#include "ProcessTable.h"
#include "PropertyList.h"
#include "ScheduleReset.h"
#include "ServiceJobs.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TerminationSignals.h"
#include "TraceSink.h"
#include "tessaryExtension.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

using Kind = UninstallStep::Kind;

// Processes get up to 2000 ms to end by themselves, looked at every 50 ms, so about 40 times at
// most.
constexpr int kGraceMs = 2000;
constexpr int kPollMs = 50;
constexpr int kPauseMs = 1000;

// These texts say that nothing was removed, which holds only while the plan puts Authorize before
// its removal steps. None gives a null string.
QString refusalText(Authorization::Refusal refusal, const QString& detail) {
    switch (refusal) {
    case Authorization::Refusal::Missing:
        return TSLocalizedString("Administrator rights cannot be asked for: pkexec is not installed. "
                                 "Nothing was removed.");
    case Authorization::Refusal::Dismissed:
        return TSLocalizedString("The administrator password was not given. Nothing was removed.");
    case Authorization::Refusal::NotAuthorized:
        return TSLocalizedString("Administrator rights were refused, or no authentication agent runs "
                                 "in this session. Nothing was removed.");
    case Authorization::Refusal::HelperFailed:
        return TSLocalizedString("The removal helper did not start. Nothing was removed.") + " " + detail;
    case Authorization::Refusal::Stopped:
        return TSLocalizedString("The uninstaller was stopped. Nothing was removed.");
    case Authorization::Refusal::None:
        break;
    }
    return QString();
}

QString stopRecorded(const UninstallStep& step) {
    bool ok = false;
    // Trimming allows for a line end in the file: "4321\n" gives 4321.
    const pid_t pid = tessaryExtension::loadStringFromFile(step.target).trimmed().toInt(&ok);
    // 0 and negative numbers must not get through, as kill takes them for whole groups of
    // processes.
    if (!ok || pid < 1)
        return "no pid recorded";
    // A recorded pid may be out of date and belong to another program by now, so it is matched
    // against the expected one first.
    if (!ProcessTable::isOwnProcess(pid, step.detail))
        return "pid " + QString::number(pid) + " is not the user's " + step.detail;
    UninstallExecutor::stopProcesses({pid});
    return "stopped " + QString::number(pid);
}

// The helper answers "removed", "gone", "refused" or "failed", each with the path.
bool helperFailed(const QString& answer) {
    // The space belongs to the match, so the answer's first word has to be exactly "removed" or
    // "gone". Any other answer counts as failed.
    return !answer.startsWith(QLatin1String("removed ")) && !answer.startsWith(QLatin1String("gone "));
}

} // namespace

void UninstallExecutor::run(const UninstallPlan& plan, UninstallReport& report) {
    // Lives for the whole run and stays null until an Authorize step comes.
    std::unique_ptr<Authorization> helper;
    for (const UninstallStep& step : plan.steps()) {
        if (TerminationSignals::isRequested()) {
            TraceSink::trace("Uninstall stopped before: " + step.describe());
            // Leaves the loop rather than the method, so that the helper is still finished below.
            break;
        }
        if (step.kind == Kind::Authorize) {
            helper = std::make_unique<Authorization>(step.target);
            QString detail;
            const Authorization::Refusal refusal = helper->start(&detail);
            if (refusal != Authorization::Refusal::None) {
                TraceSink::trace("Uninstall refused: " + detail);
                report.refused(refusalText(refusal, detail));
                return;
            }
            report.stepDone(step, "ready");
            continue;
        }
        if (step.kind == Kind::Progress) {
            report.progress();
            continue;
        }
        const Outcome outcome = carryOut(step, helper.get());
        TraceSink::trace("Uninstall " + step.describe() + ": " + outcome.text +
                         (outcome.failed ? QStringLiteral(" (failed)") : QString()));
        report.stepDone(step, outcome.text);
        // A failed step is reported twice, as done and as failed, and does not stop the run.
        if (outcome.failed)
            report.stepFailed(step, outcome.text);
    }
    if (helper)
        helper->finish();
}

// Gives the step's text and whether it failed; an outcome with only a text counts as success.
UninstallExecutor::Outcome UninstallExecutor::carryOut(const UninstallStep& step, Authorization* helper) {
    QString error;
    switch (step.kind) {
    case Kind::DisableUnit:
        if (ServiceJobs::disableUserUnit(step.target, &error))
            return {"disabled"};
        return {error, true};
    case Kind::Kill: {
        const QList<pid_t> pids = ProcessTable::pidsForExecutable(step.target);
        stopProcesses(pids);
        // The number of processes found, not a check that they have ended.
        return {QString("stopped %1").arg(pids.size())};
    }
    case Kind::KillRecorded:
        return {stopRecorded(step)};
    case Kind::PrivilegedRemove: {
        if (!helper || !helper->isReady())
            return {"no helper", true};
        const QString answer = helper->request(step.target);
        if (answer.isEmpty())
            return {"no answer from the helper", true};
        return {answer, helperFailed(answer)};
    }
    case Kind::RemoveLoginItem:
        // A login item that was not there is no failure.
        return {LoginItemRegistry::removeLoginItemWithPath(step.target) ? "removed" : "none"};
    case Kind::RemoveUserPath:
        return removeUserPath(step.target);
    case Kind::WriteUninstallRequest:
        if (!PropertyList::write(step.target, QVariantMap{{"KILLDAEMON", true}}, PropertyList::Format::Xml,
                                 &error))
            return {"not written: " + error, true};
        return {"written"};
    case Kind::Pause:
        QThread::msleep(kPauseMs);
        return {"paused"};
    case Kind::ResetSchedules:
        // Only the number of jobs is used; the changed list is dropped.
        return {QString("%1 jobs").arg(ScheduleReset::resetInProgressSchedulesState().size())};
    case Kind::EndHelper:
        if (helper)
            helper->finish();
        return {"ended"};
    // run handles these two itself and does not pass them on.
    case Kind::Authorize:
    case Kind::Progress:
        break;
    }
    return {};
}

UninstallExecutor::Outcome UninstallExecutor::removeUserPath(const QString& path) {
    // exists follows links, so a link whose target is gone counts as missing; isSymLink finds it
    // all the same.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {"gone"};
    TSUtility::removeFile(path);
    // Success is judged by looking again at the path.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {"not removed", true};
    return {"removed"};
}

void UninstallExecutor::stopProcesses(const QList<pid_t>& pids) {
    if (pids.isEmpty())
        return;
    // All are signalled before the wait, so they share one grace period instead of having one
    // each.
    for (const pid_t pid : pids)
        ProcessTable::kill(pid, SIGTERM);
    const auto anyRunning = [&pids] {
        for (const pid_t pid : pids) {
            if (ProcessTable::isOwnProcess(pid))
                return true;
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (anyRunning() && waited.elapsed() < kGraceMs)
        QThread::msleep(kPollMs);
    for (const pid_t pid : pids) {
        // Asked again right before SIGKILL, so that a process that has ended in the meantime gets
        // no signal.
        if (ProcessTable::isOwnProcess(pid))
            ProcessTable::kill(pid, SIGKILL);
    }
}
