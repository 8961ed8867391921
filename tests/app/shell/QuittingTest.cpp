/*
 * Follows the ways out of the application: terminate(), the window's close button and the quit
 * sheet. RecordingWindows stands in for the real windows, giving prepared answers and a frame and
 * recording questions and calls, while quitRequested carries the exit code. Each windows object is
 * local to a test or loop round, so it is attached first and detached with setWindows(nullptr)
 * before it goes out of scope.
 */
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "UserDefaults.h"

#include <QSignalSpy>

namespace {

using Quitting = ShellWorld;

TEST_F(Quitting, ARunningJobKeepsTheApplicationWhenTheUserSaysNo) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    QSignalSpy quits(&controller(), &NorvaneforMacController::quitRequested);
    controller().flags().backupRunning = true;
    windows.answers = {false};
    controller().terminate();
    EXPECT_EQ(quits.count(), 0);
    // A refusal must leave no trace of a quit begun, since the same controller is asked again
    // below.
    EXPECT_FALSE(controller().flags().isDisconnecting);
    EXPECT_EQ(windows.questions.size(), 1);

    // The backup flag is still set, so this is the same question answered differently. Through
    // terminate() the exit code is 0 even during a run, and the frame is stored.
    windows.answers = {true};
    windows.frame = QRect(10, 20, 800, 600);
    controller().terminate();
    ASSERT_EQ(quits.count(), 1);
    EXPECT_EQ(quits.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(controller().flags().applicationDisconnected);
    // A new UserDefaults object reads the stored file, so this checks what was written there.
    EXPECT_EQ(UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kMainWindowPosition),
              QRect(10, 20, 800, 600));
    controller().setWindows(nullptr);
}

TEST_F(Quitting, TheCloseButtonDuringARunEndsWithOneAndOtherwiseAsksInASheet) {
    struct Case {
        const char* name;
        bool backup;
        bool restore;
        QList<bool> answers;
        QList<int> exits;
        QString question;
        bool sheet;
    };
    // An empty exits list means that no quit was requested. When idle, no question is put and the
    // sheet opens instead.
    const QList<Case> cases = {
        {"backup, Yes",
         true,
         false,
         {true},
         {1},
         "Backup is in progress. Do you want to quit the application?",
         false},
        {"backup, No",
         true,
         false,
         {false},
         {},
         "Backup is in progress. Do you want to quit the application?",
         false},
        {"restore, Yes",
         false,
         true,
         {true},
         {1},
         "Restore is in progress. Do you want to quit the application?",
         false},
        {"idle", false, false, {}, {}, "", true},
    };
    for (const Case& test : cases) {
        RecordingWindows windows;
        windows.answers = test.answers;
        windows.frame = QRect(1, 2, 3, 4);
        controller().setWindows(&windows);
        controller().flags().backupRunning = test.backup;
        controller().flags().restoreRunning = test.restore;
        QList<int> exits;
        // The lambda holds a reference to this round's exits list, so the connection has to be cut
        // before the round ends.
        const QMetaObject::Connection watch = QObject::connect(
            &controller(), &NorvaneforMacController::quitRequested, [&](int code) { exits << code; });
        controller().windowShouldClose();
        EXPECT_EQ(exits, test.exits) << test.name;
        EXPECT_EQ(windows.questions.value(0), test.question) << test.name;
        EXPECT_EQ(windows.calls.contains("beginSheet Quit"), test.sheet) << test.name;
        QObject::disconnect(watch);
        controller().setWindows(nullptr);
    }
    EXPECT_FALSE(
        UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kMainWindowPosition).has_value())
        << "a quit during a run stores no frames";
}

TEST_F(Quitting, TheQuitSheetAnsweredYesQuitsWithZero) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    QSignalSpy quits(&controller(), &NorvaneforMacController::quitRequested);
    controller().windowShouldClose();
    // The sheet's answer is delivered by hand; 0 is the result that counts as Yes.
    controller().sheetDidEnd(0, "Quit");
    ASSERT_EQ(quits.count(), 1);
    EXPECT_EQ(quits.at(0).at(0).toInt(), 0);
    controller().setWindows(nullptr);
}

} // namespace
