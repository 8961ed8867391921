#include "HostPaths.h"
#include "ProcessTable.h"
#include "TSLocalizedString.h"
#include "TraceCapture.h"
#include "UninstallExecutor.h"
#include "UninstallPlan.h"
#include "UninstallWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

class RecordingReport : public UninstallReport {
public:
    void stepDone(const UninstallStep& step, const QString& outcome) override {
        outcomes << step.describe() + " => " + outcome;
        if (afterStep)
            afterStep(step);
    }
    void stepFailed(const UninstallStep& step, const QString& why) override {
        failures << step.describe() + " => " + why;
    }
    void progress() override { ++progresses; }
    void refused(const QString& reason) override { refusal = reason; }
    QStringList outcomes;
    QStringList failures;
    int progresses = 0;
    QString refusal;
    std::function<void(const UninstallStep&)> afterStep;
};

} // namespace

TEST(UninstallRun, RemovesExactlyThePlannedPathsAndStopsOnlyTheUsersOwnPrograms) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    world.startProcesses();
    for (TestChild* child : world.ownCopies())
        ASSERT_TRUE(child->started());
    for (TestChild* child : world.bystanders())
        ASSERT_TRUE(child->started()) << child->startError();
    const QSet<QString> before = world.snapshot();
    const UninstallPlan plan = UninstallPlan::build(world.helperPath());
    ASSERT_TRUE(plan.problems().isEmpty()) << qPrintable(plan.problems().join("; "));
    const QSet<QString> planned = world.expectedRemovals(plan.removals(), before);

    RecordingReport report;
    UninstallExecutor().run(plan, report);

    EXPECT_TRUE(report.refusal.isEmpty()) << qPrintable(report.refusal);
    EXPECT_TRUE(report.failures.isEmpty()) << qPrintable(report.failures.join("\n"));
    EXPECT_EQ(report.progresses, 17);
    world.expectRemovedExactly(before, planned);
}

TEST(UninstallRun, RefusedRightsRemoveAndStopNothing) {
    for (const RefusedRights& c : kRefusedRights) {
        SCOPED_TRACE(c.name);
        UninstallWorld world;
        world.fakePkexecRefusing(c);
        world.startProcesses();
        const QSet<QString> before = world.snapshot();
        RecordingReport report;
        UninstallExecutor().run(UninstallPlan::build(world.helperPath()), report);

        EXPECT_TRUE(report.refusal.contains(c.reason)) << qPrintable(report.refusal);
        EXPECT_TRUE(report.outcomes.isEmpty()) << qPrintable(report.outcomes.join("\n"));
        EXPECT_EQ(report.progresses, 0);
        EXPECT_EQ(world.snapshot(), before);
        EXPECT_TRUE(world.systemctlCalls().isEmpty());
        for (TestChild* child : world.ownCopies())
            EXPECT_TRUE(child->isRunning());
    }
}

// Each of these is traced and skips its own step only: the rest of the plan runs, and nothing
// outside the plan is removed.
TEST(UninstallRun, BadInputIsTracedAndTheRestOfThePlanRuns) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    world.fakeSystemctlWithoutUserUnits();
    world.startProcesses();
    // A file of the install is already gone, the autostart folder is missing, the Schedules
    // archive is damaged.
    const QString goneFile = world.prefix() + "/share/norvane/images/DotBlue.png";
    ASSERT_TRUE(QFile::remove(goneFile));
    ASSERT_TRUE(QDir(HostPaths::configHome() + "/autostart").removeRecursively());
    const QString archive = TSLocalizedString("SchedulerSettingsFile");
    QDir().mkpath(QFileInfo(archive).path());
    QFile damaged(archive);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>Schedules</key>");
    damaged.close();
    const QSet<QString> before = world.snapshot();
    const UninstallPlan plan = UninstallPlan::build(world.helperPath());
    const QSet<QString> planned = world.expectedRemovals(plan.removals(), before);
    TraceCapture trace;

    RecordingReport report;
    UninstallExecutor().run(plan, report);

    EXPECT_EQ(report.progresses, 17);
    EXPECT_TRUE(report.outcomes.contains("helper " + goneFile + " => gone " + goneFile))
        << qPrintable(report.outcomes.join("\n"));
    EXPECT_TRUE(trace.contains("Unit file norvane-daemon.service does not exist"));
    // The units systemctl could not disable are the run's failed steps, in systemctl's words; a
    // file already gone or a login item never made is no failure.
    EXPECT_EQ(report.failures,
              (QStringList{"systemctl --user disable --now norvane-daemon.service => systemctl ended with 1: "
                           "Failed to disable unit: Unit file norvane-daemon.service does not exist.",
                           "systemctl --user disable --now norvane-webmanagement.service => systemctl ended "
                           "with 1: Failed to disable unit: Unit file norvane-webmanagement.service does not "
                           "exist."}));
    EXPECT_TRUE(trace.contains("login item " + TSLocalizedString("MonitorExecPath") + ": none"));
    EXPECT_TRUE(trace.contains("reset schedules " + archive + ": 0 jobs"));
    world.expectRemovedExactly(before, planned);
}

// A manifest that others may change is not the helper's to act on: it does not get ready, and
// the user is told why before anything is done.
TEST(UninstallRun, AHelperThatCannotTrustItsManifestIsARefusal) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    ASSERT_TRUE(QFile::setPermissions(world.manifestPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ReadGroup | QFile::WriteGroup |
                                                                QFile::ReadOther));
    const QSet<QString> before = world.snapshot();
    RecordingReport report;
    UninstallExecutor().run(UninstallPlan::build(world.helperPath()), report);

    EXPECT_TRUE(report.refusal.contains("did not start")) << qPrintable(report.refusal);
    EXPECT_TRUE(report.refusal.contains("the helper's user alone")) << qPrintable(report.refusal);
    EXPECT_TRUE(report.outcomes.isEmpty());
    EXPECT_EQ(world.snapshot(), before);
    EXPECT_TRUE(world.systemctlCalls().isEmpty());
}

// pkexec runs only the helper its polkit action names: a plan that names another program (the
// machine's own path, where this install is not) is refused as not authorized, and nothing is done.
TEST(UninstallRun, AHelperPathThePolicyDoesNotNameIsRefused) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    const QSet<QString> before = world.snapshot();
    RecordingReport report;
    UninstallExecutor().run(UninstallPlan::build("/usr/bin/norvane-uninstall-helper"), report);

    EXPECT_TRUE(report.refusal.contains("no authentication agent")) << qPrintable(report.refusal);
    EXPECT_TRUE(report.outcomes.isEmpty()) << qPrintable(report.outcomes.join("\n"));
    EXPECT_EQ(world.snapshot(), before);
}

// The helper killed after its second removal: the run goes on without it and removes nothing more
// of the install, and a second run removes the rest, ending as one whole run would.
TEST(UninstallRun, ASecondRunFinishesWhatAHelperKilledHalfWayLeft) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    const QSet<QString> before = world.snapshot();
    const UninstallPlan plan = UninstallPlan::build(world.helperPath());
    const QSet<QString> planned = world.expectedRemovals(plan.removals(), before);

    RecordingReport first;
    int removals = 0;
    first.afterStep = [&](const UninstallStep& step) {
        if (step.kind == UninstallStep::Kind::PrivilegedRemove && ++removals == 2) {
            for (const pid_t pid : ProcessTable::pidsForExecutable(world.helperPath()))
                ProcessTable::kill(pid, SIGKILL);
        }
    };
    UninstallExecutor().run(plan, first);
    EXPECT_TRUE(first.refusal.isEmpty()) << qPrintable(first.refusal);
    EXPECT_TRUE(first.outcomes.join("\n").contains("no answer from the helper"));
    // Each removal the dead helper did not make is named as failed.
    EXPECT_TRUE(first.failures.contains("helper " + world.manifestPath() + " => no answer from the helper"))
        << qPrintable(first.failures.join("\n"));
    EXPECT_TRUE(QFileInfo::exists(world.manifestPath()));
    EXPECT_TRUE(QFileInfo::exists(world.helperPath()));

    RecordingReport second;
    UninstallExecutor().run(UninstallPlan::build(world.helperPath()), second);
    EXPECT_TRUE(second.refusal.isEmpty()) << qPrintable(second.refusal);
    EXPECT_TRUE(second.failures.isEmpty()) << qPrintable(second.failures.join("\n"));
    const QSet<QString> after = world.snapshot();
    EXPECT_EQ(after - before, QSet<QString>());
    EXPECT_EQ(before - after, planned);
}
