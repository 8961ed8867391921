/*
 * Drives the controller's terminate while a schedule is being edited and checks that the user's
 * answer decides the outcome. The recording windows object supplies the prepared answer and keeps
 * the question asked, and a signal spy counts the quit requests.
 */
#include "HostPaths.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QSignalSpy>

namespace {

using SchedulerQuit = ShellWorld;

// Quitting while a schedule is being edited asks first: "No" keeps the sheet and the application.
TEST_F(SchedulerQuit, AnOpenScheduleSheetIsDiscardedOnlyWhenTheUserSaysYes) {
    // This test fills no session, so the details of the last login are written before newSchedule
    // is called. The "%@" in the localized path stands for the home folder.
    ASSERT_TRUE(PropertyList::write(
        QDir::cleanPath(
            TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder())),
        QVariantMap{{"NorvaneUsername", "alice"}, {"Username", "alice"}}));
    RecordingWindows windows;
    controller().setWindows(&windows);
    QSignalSpy quits(&controller(), &NorvaneforMacController::quitRequested);
    controller().scheduler().newSchedule();
    ASSERT_TRUE(controller().scheduler().isEditingSchedule());

    // The answer has to be in place before terminate, which asks its question during the call.
    windows.answers = {false};
    controller().terminate();
    EXPECT_EQ(quits.count(), 0);
    EXPECT_TRUE(controller().scheduler().isEditingSchedule());
    ASSERT_EQ(windows.questions.size(), 1);
    EXPECT_EQ(windows.questions.first(),
              "You are editing a schedule job . Do you wish to discard the changes and proceed ?");

    windows.answers = {true};
    controller().terminate();
    EXPECT_EQ(quits.count(), 1);
    EXPECT_FALSE(controller().scheduler().isEditingSchedule());
    controller().setWindows(nullptr);
}

} // namespace
