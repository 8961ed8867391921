#include "HostPaths.h"
#include "LoginItems.h"
#include "ProcessTable.h"
#include "TSLocalizedString.h"
#include "UninstallExecutor.h"
#include "UninstallPlan.h"
#include "UninstallWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class RecordingReport : public UninstallReport {
public:
    void stepDone(const UninstallStep& step, const QString& outcome) override {
        outcomes << step.describe() + " => " + outcome;
    }
    void progress() override { ++progresses; }
    void refused(const QString& reason) override { refusal = reason; }
    QStringList outcomes;
    int progresses = 0;
    QString refusal;
};

bool isBelowOrAt(const QString& path, const QString& target) {
    return path == target || path.startsWith(target + "/");
}

// What the plan names, found in the snapshot taken before the run: each removed path with what
// was below it, the autostart entries of the two programs and the install's own folder.
QSet<QString> plannedPaths(const UninstallWorld& world, const UninstallPlan& plan,
                           const QSet<QString>& before) {
    QStringList targets;
    for (const UninstallStep& step : plan.steps()) {
        if (step.kind == UninstallStep::Kind::PrivilegedRemove ||
            step.kind == UninstallStep::Kind::RemoveUserPath)
            targets << step.target;
    }
    targets << QFileInfo(world.manifestPath()).path();
    const std::optional<QList<LoginItems::Item>> items = LoginItems::list();
    for (const LoginItems::Item& item : items.value_or(QList<LoginItems::Item>{})) {
        if (item.programPath == TSLocalizedString("ApplicationExecPath") ||
            item.programPath == TSLocalizedString("MonitorExecPath"))
            targets << item.entryPath;
    }
    QSet<QString> planned;
    for (const QString& path : before) {
        for (const QString& target : targets) {
            if (isBelowOrAt(path, target))
                planned.insert(path);
        }
    }
    return planned;
}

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
    const UninstallPlan plan = UninstallPlan::build("/usr/bin/norvane-uninstall-helper");
    ASSERT_TRUE(plan.problems().isEmpty()) << qPrintable(plan.problems().join("; "));
    const QSet<QString> planned = plannedPaths(world, plan, before);

    RecordingReport report;
    UninstallExecutor().run(plan, report);

    EXPECT_TRUE(report.refusal.isEmpty()) << qPrintable(report.refusal);
    EXPECT_EQ(report.progresses, 17);
    const QSet<QString> after = world.snapshot();
    EXPECT_EQ(after - before, QSet<QString>()) << qPrintable(report.outcomes.join("\n"));
    EXPECT_EQ(before - after, planned) << qPrintable(report.outcomes.join("\n"));
    EXPECT_FALSE(QFileInfo::exists(world.manifestPath()));
    for (const QString& kept :
         QStringList{world.prefix() + "/bin/neighbour", world.prefix() + "/lib/systemd/user/other.service",
                     world.root().path("home/bob/.local/share/norvane/Scheduler/Schedules.plist"),
                     HostPaths::homeFolder() + "/less norvane.txt"})
        EXPECT_TRUE(QFileInfo::exists(kept)) << qPrintable(kept);
    EXPECT_FALSE(QFileInfo::exists(HostPaths::applicationSupportFolder()));
    EXPECT_FALSE(QFileInfo::exists(HostPaths::configHome() + "/norvane"));

    for (TestChild* child : world.ownCopies())
        EXPECT_TRUE(child->waitForEnd()) << child->pid();
    for (TestChild* child : world.bystanders())
        EXPECT_TRUE(child->isRunning()) << child->pid();
    EXPECT_EQ(world.systemctlCalls(), (QStringList{"--user disable --now norvane-daemon.service",
                                                   "--user disable --now norvane-webmanagement.service",
                                                   "--global disable norvane-daemon.service",
                                                   "--global disable norvane-webmanagement.service"}));
}

TEST(UninstallRun, RefusedRightsRemoveAndStopNothing) {
    struct Case {
        const char* name;
        std::optional<int> pkexecExit; // none: pkexec is not installed
        const char* reason;
    };
    const Case cases[] = {
        {"dismissed", 126, "password was not given"},
        {"not authorized or no agent", 127, "no authentication agent"},
        {"no pkexec", std::nullopt, "pkexec is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallWorld world;
        if (c.pkexecExit)
            world.fakePkexecExiting(*c.pkexecExit);
        world.startProcesses();
        const QSet<QString> before = world.snapshot();
        RecordingReport report;
        UninstallExecutor().run(UninstallPlan::build("/usr/bin/norvane-uninstall-helper"), report);

        EXPECT_TRUE(report.refusal.contains(c.reason)) << qPrintable(report.refusal);
        EXPECT_TRUE(report.outcomes.isEmpty()) << qPrintable(report.outcomes.join("\n"));
        EXPECT_EQ(report.progresses, 0);
        EXPECT_EQ(world.snapshot(), before);
        EXPECT_TRUE(world.systemctlCalls().isEmpty());
        for (TestChild* child : world.ownCopies())
            EXPECT_TRUE(child->isRunning());
    }
}
