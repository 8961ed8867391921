// The preferences applied again and again while the daemon program runs a job: what the run
// writes into the Schedules archive (its status, its next run) is never lost to an apply.
#include "ApplicationPreferences.h"
#include "Clock.h"
#include "DaemonWorld.h"
#include "PreferenceController.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Applies until killed, each time switching the desktop notification, which every job takes.
[[noreturn]] void applyForever(const PreferenceAccount& account) {
    for (int turn = 1;; ++turn) {
        PreferenceController controller(account);
        PreferenceValues shown = controller.loadPreferences();
        shown.global.insert(ApplicationPreferences::kDesktopNotification, turn % 2 == 1);
        controller.applyPreferences(shown);
    }
}

TEST(PreferenceLostUpdate, WhatTheDaemonsRunWritesSurvivesTheAppliesMadeMeanwhile) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    world.putAccount("alice", world.classicAccount("alice-secret"));
    const QString file = world.makeFile("home/alice/Set/a.txt", "sent");
    const QString setFile = world.path("alice-backupset.plist");
    ASSERT_TRUE(PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")}));
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, setFile)}));
    const PreferenceAccount account = PreferenceAccount::configured("alice", false, false);
    PreferenceController::fetchPreferenceValuesFromFile(account);

    const pid_t applier = fork();
    ASSERT_GE(applier, 0);
    if (applier == 0)
        applyForever(account);
    bool ran = false;
    {
        DaemonRun daemon(world);
        ran = waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); },
                      180) &&
              waitFor([] { return schedulerStateCode() == "0"; }, 60);
        ::kill(applier, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(applier, &status, 0), applier);
    }
    ASSERT_TRUE(ran) << scheduleSessionText().toStdString();
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().scheduleTime(), due.addDays(1));
    EXPECT_NE(items.first().status(), 1) << "the run's end was lost";
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", file)));
}

} // namespace
