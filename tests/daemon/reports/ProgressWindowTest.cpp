// The progress window's requests (the monitor's request file, the preference, Show and Hide) and
// the state the controller keeps for the window, seen through windows that record what they are
// asked.
#include "DaemonTestApp.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneScheduleItem.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The preference that showProgress turns on and hideShowProgress turns off, and that
// checkForShowProgress reads to decide whether a hidden window comes back.
const QString kShowProgress = "ShowProgressForScheduledJob";

// Gives each test a controller with recording windows, a temporary root for its files and a user
// at the console. The helpers write the files the controller reads: preferences, logout state and
// the Schedules archive. A test sets those and the run flags, calls the controller, then looks at
// what the window was asked to do.
class ProgressRequests : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        atTheConsole(user);
        auto recording = std::make_unique<RecordingWindows>();
        // The plain pointer is taken before ownership moves to the controller, as the unique_ptr
        // is empty afterwards.
        windows = recording.get();
        controller.setWindows(std::move(recording));
    }
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }

    static void atTheConsole(const QString& name) { qputenv("NORVANE_CONSOLE_USER", name.toUtf8()); }

    QString path(NorvaneDaemonController::FileIndex index) const {
        return controller.pathForApplicationFile(index);
    }
    QVariantMap preferences() const {
        return PropertyList::readDictionary(path(NorvaneDaemonController::kDeamonPreferencePath));
    }
    // Replaces the whole dictionary, so a test that changes one value has to repeat the others it
    // still needs. A failed ASSERT leaves only this helper, not the test.
    void writePreferences(const QVariantMap& values) const {
        ASSERT_TRUE(PropertyList::write(path(NorvaneDaemonController::kDeamonPreferencePath), values));
    }

    // The file holds a list with one entry, and each call replaces the earlier one. The three
    // flags are easily swapped at a call, since they have the same type: progress, then login,
    // then logout.
    void recordLogoutState(bool progress, bool login, bool logout, const QString& name) const {
        const QVariantMap entry{{"UserName", name},
                                {"BackupProgressState", progress},
                                {"LoginState", login},
                                {"LogoutState", logout}};
        ASSERT_TRUE(
            PropertyList::write(path(NorvaneDaemonController::kLogoutStatePath), QVariantList{entry}));
    }
    // The one combination that lets the window appear: progress on, neither login nor logout set,
    // and the name equal to the console user's. The hidden cases below each change a part of it.
    void recordRunShowingProgress() const { recordLogoutState(true, false, false, user); }

    // The tests use status 0 for a stored job that is waiting and 1 for one in progress.
    static void storeScheduleWithStatus(int status) {
        NorvaneScheduleItem item;
        item.setStatus(status);
        ASSERT_TRUE(SchedulesArchive::write({item}));
    }

    // A scheduled run under way whose user asked to see its progress.
    void startRunShowingProgress() {
        // The tests in which the preference alone brings the window up start from this state.
        // Where showProgress or the request file asks for the window, mIsRunning and the logout
        // record are enough.
        controller.mIsRunning = controller.mIsBackupRunning = true;
        controller.writeSchedulerState("1");
        recordRunShowingProgress();
    }

    RecordingProgressWindow& window() const { return windows->progress; }
    // Tests change controller.mProgressState and read the result back through this, so they check
    // what reaches the window and not the controller's own copy.
    const ProgressWindowState& shown() const { return windows->progress.renderedAfterTurn(controller); }

    const QString user = HostPaths::userName();
    TempRoot root;
    NorvaneDaemonController controller;
    // Borrowed from the controller, which owns the windows; not to be deleted here.
    RecordingWindows* windows = nullptr;
};

TEST_F(ProgressRequests, ShowWithoutAnyRunOnlyTurnsThePreferenceOn) {
    // The second key has nothing to do with the window. It is there to show that turning one
    // preference on keeps the rest, which the comparison of the whole dictionary then checks.
    writePreferences({{kShowProgress, false}, {"SKeyL", true}});
    controller.showProgress();
    EXPECT_EQ(preferences(), (QVariantMap{{kShowProgress, true}, {"SKeyL", true}}));
    EXPECT_FALSE(window().isShown());

    // A stored job that is only waiting is no run either.
    storeScheduleWithStatus(0);
    // The logout state now allows the window, so only the absence of a run can keep it hidden.
    recordRunShowingProgress();
    controller.showProgress();
    EXPECT_FALSE(window().isShown());
    EXPECT_FALSE(controller.isProgressActivated);
}

TEST_F(ProgressRequests, ShowDuringARunBringsTheWindowToTheFront) {
    controller.mIsRunning = true;
    recordRunShowingProgress();
    controller.showProgress();
    EXPECT_TRUE(window().isShown());
    EXPECT_TRUE(controller.isProgressActivated);
    EXPECT_TRUE(preferences().value(kShowProgress).toBool());

    // A job the archive records as in progress counts as a run too, before the run flag is set.
    controller.closeBackupProgressWindow();
    // Cleared so that the stored status 1 is the only sign of a run left when the window comes
    // back.
    controller.mIsRunning = false;
    storeScheduleWithStatus(1);
    controller.showProgress();
    EXPECT_TRUE(window().isShown());
}

// arrange runs after the loop has set up a run whose window would be shown, and spoils one
// condition of it.
struct HiddenCase {
    const char* name;
    std::function<void(NorvaneDaemonController&)> arrange;
};

TEST_F(ProgressRequests, ShowKeepsTheWindowHiddenFromAUserWhoShouldNotSeeIt) {
    const QString me = user;
    const auto logoutState = [this](bool progress, bool login, bool logout, const QString& name) {
        // The arguments are captured by copy because the returned function runs later, in the
        // loop, when this call's parameters are gone.
        return [=, this](NorvaneDaemonController&) { recordLogoutState(progress, login, logout, name); };
    };
    const HiddenCase cases[] = {
        {"a continuous backup runs", [](NorvaneDaemonController& c) { c.mISCDPBackupRunning = true; }},
        {"the run does not show progress", logoutState(false, false, false, me)},
        {"the user is back from a logout", logoutState(true, true, false, me)},
        {"the user logged out", logoutState(true, false, true, me)},
        {"the state is another user's", logoutState(true, false, false, me + "-other")},
        {"nobody is at the console",
         [this](NorvaneDaemonController&) {
             // Were the record left in place, its name would differ from the empty console user
             // and that alone could hide the window. Without it, the case rests on nobody being at
             // the console.
             QFile::remove(path(NorvaneDaemonController::kLogoutStatePath));
             atTheConsole("");
         }},
    };
    for (const HiddenCase& c : cases) {
        // Each round undoes what the previous case changed: the window is closed, the continuous
        // backup is off, the user is at the console and the record allows progress. Without this,
        // one case could hide the window for the next.
        controller.closeBackupProgressWindow();
        controller.mIsRunning = true;
        controller.mISCDPBackupRunning = false;
        atTheConsole(user);
        recordRunShowingProgress();
        writePreferences({});
        c.arrange(controller);
        controller.showProgress();
        // The request is remembered even when the window may not be shown. The preferences were
        // emptied in this round, so the value comes from this call.
        EXPECT_TRUE(preferences().value(kShowProgress).toBool()) << c.name;
        EXPECT_FALSE(window().isShown()) << c.name;
    }
}

TEST_F(ProgressRequests, HidingTurnsThePreferenceOffSoTheNextCheckDoesNotBringTheWindowBack) {
    startRunShowingProgress();
    controller.showProgress();
    ASSERT_TRUE(window().isShown());

    controller.hideShowProgress();
    // The default of true makes a missing key fail the test: hiding has to store false, not just
    // remove the key.
    EXPECT_FALSE(preferences().value(kShowProgress, true).toBool());
    EXPECT_FALSE(window().isShown());
    EXPECT_FALSE(controller.isProgressActivated);

    // The run is still under way and its record still allows progress, so the stored preference is
    // what keeps the window closed.
    controller.checkForShowProgress();
    EXPECT_FALSE(window().isShown());
    // The same check shows it again once the user asks for it.
    writePreferences({{kShowProgress, true}});
    controller.checkForShowProgress();
    EXPECT_TRUE(window().isShown());
}

// The window the user put behind his other windows stays there: each check leaves it alone.
TEST_F(ProgressRequests, TheCheckBringsAHiddenWindowBackButLeavesAShownOneWhereItIs) {
    startRunShowingProgress();
    writePreferences({{kShowProgress, true}});
    controller.checkForShowProgress();
    ASSERT_TRUE(window().isShown());
    controller.checkForShowProgress();
    controller.checkForShowProgress();
    // Of the three checks only the first finds the window hidden, so it is brought up once.
    EXPECT_EQ(window().presents, 1);
}

// The monitor asks for the window with "1" in the request file, which the daemon then removes;
// anything else is no request and stays for its writer.
TEST_F(ProgressRequests, TheProgressRequestFileShowsTheWindowOnlyForExactlyOne) {
    const QString request = path(NorvaneDaemonController::kSchedulerProgress);
    // The request file's folder is not there yet in a fresh root, and the file cannot be saved
    // without it.
    QDir().mkpath(QFileInfo(request).path());
    const struct {
        const char* text;
        bool shown;
    } cases[] = {{"1", true}, {"1\n", false}, {"0", false}, {"", false}};
    for (const auto& c : cases) {
        controller.closeBackupProgressWindow();
        controller.mIsRunning = true;
        recordRunShowingProgress();
        // With the preference emptied, only the request file can bring the window up in this
        // round.
        writePreferences({});
        ASSERT_TRUE(tessaryExtension::saveToFile(c.text, request));
        controller.checkForShowProgress();
        EXPECT_EQ(window().isShown(), c.shown) << c.text;
        // A request that was carried out is removed, so it does not show the window again after
        // the user hides it. The text is compared untrimmed: "1" followed by a line break is no
        // request, and its file stays.
        EXPECT_EQ(QFileInfo::exists(request), !c.shown) << c.text;
        EXPECT_EQ(preferences().value(kShowProgress).toBool(), c.shown) << c.text;
    }
}

// Hiding the window is no end of the run: the next check closes the window, while the run's
// 3-second refresh keeps the throttle files in step with the preferences.
TEST_F(ProgressRequests, AHiddenWindowLeavesTheRunsThrottleRefreshRunning) {
    controller.gNorvaneUserName = controller.guserName = "alice";
    controller.mIsOrkaUser = true;
    writePreferences({{"EnableBandwidthThrottleKey", false}, {"BandwidthThrottleKey", 80}});
    // Throttling is off, so the ordinary rate of 80 is written. This gives the file a known value
    // before the run and makes the later change to 40 visible.
    controller.bandwidthThrottingValueWriteToFile();
    const QString throttleFile = path(NorvaneDaemonController::kBandwidthThrottleFilePathForOrka);
    ASSERT_EQ(tessaryExtension::loadStringFromFile(throttleFile), "80");
    // Has to come before the run is started, because loading the defaults clears mIsBackupRunning.
    controller.loadBackupDefaults();
    startRunShowingProgress();
    controller.showProgress();
    controller.hideShowProgress();

    controller.checkForShowProgress();
    EXPECT_FALSE(window().isShown());
    // Writing replaces all preferences, so the hidden state is written again along with the new
    // rate.
    writePreferences(
        {{kShowProgress, false}, {"EnableBandwidthThrottleKey", false}, {"BandwidthThrottleKey", 40}});
    // Nothing here calls the writing method again, so only the run's own refresh can bring 40 into
    // the file. Ten seconds leave room for several of its 3-second turns.
    EXPECT_TRUE(
        EventWait::until([&] { return tessaryExtension::loadStringFromFile(throttleFile) == "40"; }, 10000));
    EXPECT_EQ(shown().throttleRate, 40);
}

TEST_F(ProgressRequests, ClosingTheWindowReturnsItToTheEnumerationPage) {
    controller.mIsRunning = true;
    recordRunShowingProgress();
    controller.showProgress();
    // Each field is moved away from its resting value first, so that the checks after closing
    // cannot pass on a state that was never touched.
    controller.mProgressState.page = ProgressWindowState::Page::Progress;
    controller.mProgressState.enumerating = true;
    controller.mProgressState.level = 55;
    controller.mProgressState.progressText = "55.00%";

    controller.closeBackupProgressWindow();
    EXPECT_FALSE(window().isShown());
    EXPECT_EQ(shown().page, ProgressWindowState::Page::Enumeration);
    EXPECT_FALSE(shown().enumerating);
    EXPECT_EQ(shown().level, 0);
    EXPECT_EQ(shown().progressText, "");
    // The controller's own close is no request to hide.
    EXPECT_TRUE(preferences().value(kShowProgress).toBool());
}

TEST_F(ProgressRequests, LoadBackupDefaultsClearsTheRunCountersAndTheWindowsFields) {
    controller.mIsBackupRunning = controller.bNoBackup2GBLimit = true;
    // Any value but zero would do; it only has to differ from what loading the defaults leaves
    // behind.
    controller.mTotalSize = controller.mIntermediateSize = controller.mIndividualFileSize = 9;
    controller.mNumberOfBackup = controller.mRun.mSuccessCount = controller.mRun.mFailureCount = 9;
    controller.mRetryFlag = controller.mRun.mIsErrorInTransferFlag = true;
    controller.mEngineOneErrorStr = controller.mEngineTwoErrorStr = "rsync error";
    ProgressWindowState& fields = controller.mProgressState;
    // Pointers, since a list of the strings themselves would hold copies and the loop would leave
    // the real fields unchanged.
    for (QString* text : {&fields.engineOne.name, &fields.engineTwo.name, &fields.engineOne.mode,
                          &fields.engineTwo.mode, &fields.estimatedTime, &fields.engineOneRetry,
                          &fields.engineOne.size, &fields.engineTwo.size, &fields.transferStatus})
        *text = "left from the last run";
    fields.level = 80;
    fields.throttleControlsEnabled = false;

    controller.loadBackupDefaults();

    EXPECT_FALSE(controller.mIsBackupRunning || controller.bNoBackup2GBLimit || controller.mRetryFlag ||
                 controller.mRun.mIsErrorInTransferFlag);
    EXPECT_EQ(controller.mTotalSize + controller.mIntermediateSize + controller.mIndividualFileSize, 0u);
    EXPECT_EQ(controller.mNumberOfBackup + controller.mRun.mSuccessCount + controller.mRun.mFailureCount, 0);
    EXPECT_TRUE(controller.mEngineOneErrorStr.isEmpty() && controller.mEngineTwoErrorStr.isEmpty());
    // These five are reset to a single space and the three below to an empty text. The comparison
    // is exact, so the two groups cannot be exchanged.
    for (const QString& text : {shown().engineOne.name, shown().engineTwo.name, shown().engineOne.mode,
                                shown().engineTwo.mode, shown().estimatedTime})
        EXPECT_EQ(text, " ");
    for (const QString& text : {shown().engineOneRetry, shown().engineOne.size, shown().engineTwo.size})
        EXPECT_EQ(text, "");
    EXPECT_EQ(shown().transferStatus, " Calculating ...");
    EXPECT_EQ(shown().level, 0);
    EXPECT_TRUE(shown().throttleControlsEnabled);
}

// checked is expected of both the throttle box and the autopause note, and rate of both the window
// and getThroutingValue.
struct ThrottleCase {
    const char* name;
    QVariantMap preferences;
    bool checked;
    int rate;
};

TEST_F(ProgressRequests, LoadBackupDefaultsShowsTheRateThatAppliesWhileTheComputerIsInUse) {
    // With throttling on, the rate comes from BandwidthThrottleForIdleKey, 30 here, despite the
    // name; with it off, from BandwidthThrottleKey, 80. Different numbers in the two keys show
    // which one was read. A missing rate gives 0, and 250 is cut to the slider's end at 100.
    const ThrottleCase cases[] = {
        {"throttling on shows the in-use rate",
         {{"EnableBandwidthThrottleKey", true},
          {"BandwidthThrottleForIdleKey", 30},
          {"BandwidthThrottleKey", 80}},
         true,
         30},
        {"throttling off shows the ordinary rate",
         {{"EnableBandwidthThrottleKey", false},
          {"BandwidthThrottleForIdleKey", 30},
          {"BandwidthThrottleKey", 80}},
         false,
         80},
        {"no preferences", {}, false, 0},
        {"a damaged rate is kept within the slider",
         {{"EnableBandwidthThrottleKey", true}, {"BandwidthThrottleForIdleKey", 250}},
         true,
         100},
    };
    for (const ThrottleCase& c : cases) {
        writePreferences(c.preferences);
        // Called again for each case on the same controller, so the values of the case before must
        // be replaced in full, also when the preferences are empty.
        controller.loadBackupDefaults();
        EXPECT_EQ(shown().throttleEnabled, c.checked) << c.name;
        EXPECT_EQ(shown().throttleRate, c.rate) << c.name;
        EXPECT_EQ(shown().autopauseNoteShown, c.checked) << c.name;
        EXPECT_EQ(controller.getThroutingValue(), c.rate) << c.name;
    }
}

} // namespace
