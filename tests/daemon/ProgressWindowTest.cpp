/*
 * Checks when the daemon's progress window may appear, what hiding or closing it changes, and what
 * it displays. The tests drive a real controller through the state it depends on: its run flags,
 * the preference and logout files, the schedule archive and the NORVANE_CONSOLE_USER variable.
 * They then call showProgress, checkForShowProgress or closeBackupProgressWindow and compare the
 * window's visibility with the stored preference and isProgressActivated. The later tests write to
 * the window's fields directly, to check that loadBackupDefaults resets them and that a rendered
 * page really draws them.
 */
#include "BackupProgressWindow.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "NorvaneScheduleItem.h"
#include "ProgressFigures.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TempRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds the user's wish to see the window, which can be on while the window stays hidden.
const QString kShowProgress = "ShowProgressForScheduledJob";

class ProgressRequests : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        atTheConsole(user);
    }
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }

    // An empty name stands for nobody being at the console.
    static void atTheConsole(const QString& name) { qputenv("NORVANE_CONSOLE_USER", name.toUtf8()); }

    QString preferencePath() const {
        return controller.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath);
    }
    // Reads the file on each call, so a test sees what the controller has stored and not what the
    // test wrote earlier.
    QVariantMap preferences() const { return PropertyList::readDictionary(preferencePath()); }
    // The map is the entire set of preferences, so passing {} starts a case without any.
    // ASSERT_TRUE leaves only this helper: after a failed write the calling test goes on, already
    // marked as failed.
    void writePreferences(const QVariantMap& values) const {
        ASSERT_TRUE(PropertyList::write(preferencePath(), values));
    }

    // The file holds a list of entries, one per user; the tests store a single one.
    void recordLogoutState(bool progress, bool login, bool logout, const QString& name) const {
        const QVariantMap entry{{"UserName", name},
                                {"BackupProgressState", progress},
                                {"LoginState", login},
                                {"LogoutState", logout}};
        ASSERT_TRUE(
            PropertyList::write(controller.pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath),
                                QVariantList{entry}));
    }
    // The combination under which a run's window may be shown: progress on, both login and logout
    // off, and the entry belonging to the user at the console. The hidden cases below each depart
    // from it.
    void recordRunShowingProgress() const { recordLogoutState(true, false, false, user); }

    // Replaces the archive with a single job. The tests use status 0 for a waiting job and 1 for
    // one in progress.
    static void storeScheduleWithStatus(int status) {
        NorvaneScheduleItem item;
        item.setStatus(status);
        ASSERT_TRUE(SchedulesArchive::write({item}));
    }

    BackupProgressWindow& window() {
        BackupProgressWindow* made = controller.backupProgressWindow();
        EXPECT_NE(made, nullptr);
        return *made;
    }

    const QString user = HostPaths::userName();
    // Declared before the controller, so the temporary root is in place when the controller is
    // built and is removed only after the controller is gone.
    TempRoot root;
    NorvaneDaemonController controller;
};

TEST_F(ProgressRequests, ShowWithoutAnyRunOnlyTurnsThePreferenceOn) {
    writePreferences({{kShowProgress, false}, {"SKeyL", true}});
    controller.showProgress();
    // The unrelated key must survive, so showProgress has to change its one entry and keep the
    // rest of the file.
    EXPECT_EQ(preferences(), (QVariantMap{{kShowProgress, true}, {"SKeyL", true}}));
    EXPECT_FALSE(window().isVisible());

    // A stored job that is only waiting is no run either.
    storeScheduleWithStatus(0);
    // This entry would allow the window, which leaves the lack of a run as the only reason for it
    // to stay hidden.
    recordRunShowingProgress();
    controller.showProgress();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(controller.isProgressActivated);
}

TEST_F(ProgressRequests, ShowDuringARunBringsTheWindowToTheFront) {
    controller.mIsRunning = true;
    recordRunShowingProgress();
    controller.showProgress();
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(controller.isProgressActivated);
    EXPECT_TRUE(preferences().value(kShowProgress).toBool());

    // A job the archive records as in progress counts as a run too, before the run flag is set.
    controller.closeBackupProgressWindow();
    // With the flag off, the archived status is the only sign of a run.
    controller.mIsRunning = false;
    storeScheduleWithStatus(1);
    controller.showProgress();
    EXPECT_TRUE(window().isVisible());
}

// One reason to keep the window hidden. The test first restores a state in which the window would
// appear, then lets arrange spoil it, so a case needs to change only what its name says.
struct HiddenCase {
    const char* name;
    std::function<void(NorvaneDaemonController&)> arrange;
};

TEST_F(ProgressRequests, ShowKeepsTheWindowHiddenFromAUserWhoShouldNotSeeIt) {
    const QString me = user;
    // The inner function runs later, in the loop, when these parameters no longer exist, so it
    // captures copies of them.
    const auto logoutState = [this](bool progress, bool login, bool logout, const QString& name) {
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
             // The recorded entry goes as well, so that neither the file nor the console variable
             // names the user.
             QFile::remove(controller.pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath));
             atTheConsole("");
         }},
    };
    for (const HiddenCase& c : cases) {
        // Undoes what the previous case changed, including the console name and the logout file.
        // Without this, a case could pass because of the one before it.
        controller.closeBackupProgressWindow();
        controller.mIsRunning = true;
        controller.mISCDPBackupRunning = false;
        atTheConsole(user);
        recordRunShowingProgress();
        // Starting without the preference shows that showProgress itself turns it on, even when
        // the window may not appear.
        writePreferences({});
        c.arrange(controller);
        controller.showProgress();
        EXPECT_TRUE(preferences().value(kShowProgress).toBool()) << c.name;
        EXPECT_FALSE(window().isVisible()) << c.name;
    }
}

TEST_F(ProgressRequests, HidingTurnsThePreferenceOffSoTheNextCheckDoesNotBringTheWindowBack) {
    // Sets up a run that checkForShowProgress accepts, as the last step of the test confirms. When
    // the check leaves the window hidden in between, the preference is therefore the only cause.
    controller.mIsRunning = controller.mIsBackupRunning = true;
    controller.writeSchedulerState("1");
    recordRunShowingProgress();
    controller.showProgress();
    ASSERT_TRUE(window().isVisible());

    window().mHideButton->click();
    // The fallback is true, so a missing key fails here: hiding must really store false.
    EXPECT_FALSE(preferences().value(kShowProgress, true).toBool());
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(controller.isProgressActivated);

    controller.checkForShowProgress();
    EXPECT_FALSE(window().isVisible());
    // The same check shows it again once the user asks for it.
    writePreferences({{kShowProgress, true}});
    controller.checkForShowProgress();
    EXPECT_TRUE(window().isVisible());
}

// Runs the program's event loop around a close: the loop ends with 7 unless the close made the
// application quit, as it does a little later, through posted events, for its last window.
int eventLoopResultAround(const std::function<void()>& close) {
    // The zero timer delays the close until the loop is running. The second timer leaves 100 ms
    // for a quit caused by the close to arrive first, in which case exec returns 0 and not 7.
    QTimer::singleShot(0, qApp, [close] {
        close();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
    });
    return QCoreApplication::exec();
}

TEST_F(ProgressRequests, ClosingFromTheWindowManagerCountsAsHideAndNeverEndsTheProgram) {
    controller.mIsRunning = true;
    recordRunShowingProgress();
    controller.showProgress();
    ASSERT_TRUE(window().isVisible());

    // Closes the widget itself, as a window manager would, without going through the controller.
    EXPECT_EQ(eventLoopResultAround([this] { window().close(); }), 7);
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(preferences().value(kShowProgress, true).toBool());

    // The controller's own close at the end of a run is no request to hide.
    controller.showProgress();
    ASSERT_TRUE(window().isVisible());
    EXPECT_EQ(eventLoopResultAround([this] { controller.closeBackupProgressWindow(); }), 7);
    EXPECT_FALSE(window().isVisible());
    // showProgress has just stored true. Had the controller's close been taken for a hide, this
    // would now be false.
    EXPECT_TRUE(preferences().value(kShowProgress).toBool());
}

TEST_F(ProgressRequests, ClosingTheWindowReturnsItToTheEnumerationPage) {
    controller.mIsRunning = true;
    recordRunShowingProgress();
    controller.showProgress();
    BackupProgressWindow& shown = window();
    // Puts the window in the state of a run under way: second page, moving animation and figures
    // filled in. Each of these must be undone by the close.
    shown.backupRestoreTabView->setCurrentIndex(1);
    shown.startEnumerationAnimation();
    shown.backupRestoreLevelIndicator->setValue(55);
    shown.mProgressField->setText("55.00%");

    controller.closeBackupProgressWindow();
    // The reference is still used after the close, so closing hides the window and keeps the
    // object. Whatever was not reset would show up again in the next run.
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(shown.backupRestoreTabView->currentIndex(), 0);
    EXPECT_FALSE(shown.isEnumerationAnimating());
    EXPECT_EQ(shown.backupRestoreLevelIndicator->value(), 0);
    EXPECT_EQ(shown.mProgressField->text(), "");
}

TEST_F(ProgressRequests, LoadBackupDefaultsClearsTheRunCountersAndTheWindowsFields) {
    // Everything gets a value other than its default first, so a member that loadBackupDefaults
    // forgets is noticed.
    controller.mIsBackupRunning = controller.bNoBackup2GBLimit = true;
    controller.mTotalSize = controller.mIntermediateSize = controller.mIndividualFileSize = 9;
    controller.mNumberOfBackup = controller.mSuccessCount = controller.mFailureCount = 9;
    controller.mRetryFlag = controller.mIsErrorInTransferFlag = true;
    controller.mEngineOneErrorStr = controller.mEngineTwoErrorStr = "rsync error";
    BackupProgressWindow& fields = window();
    for (QLabel* label :
         {fields.mEngineOneFileNameText, fields.mEngineTwoFileNameText, fields.mTransferModeTextForEngine1,
          fields.mTransferModeTextForEngine2, fields.mEstimatedTimeText, fields.mEngineOneRetryTextField,
          fields.mEngineOneFileSizeText, fields.mEngineTwoFileSizeText, fields.mTransferStatusField})
        label->setText("left from the last run");
    // The icon view needs a real picture beforehand, or the check for a null pixmap would prove
    // nothing.
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    fields.mEngineTwoFileIconView->setPixmap(icon);
    fields.backupRestoreLevelIndicator->setValue(80);
    fields.enableBandwidthThrottingButton->setEnabled(false);
    fields.bandwidthThrottingSlider->setEnabled(false);

    controller.loadBackupDefaults();

    EXPECT_FALSE(controller.mIsBackupRunning || controller.bNoBackup2GBLimit || controller.mRetryFlag ||
                 controller.mIsErrorInTransferFlag);
    // Each was 9, so a single one left alone would make the sum 9 instead of 0.
    EXPECT_EQ(controller.mTotalSize + controller.mIntermediateSize + controller.mIndividualFileSize, 0u);
    EXPECT_EQ(controller.mNumberOfBackup + controller.mSuccessCount + controller.mFailureCount, 0);
    EXPECT_TRUE(controller.mEngineOneErrorStr.isEmpty() && controller.mEngineTwoErrorStr.isEmpty());
    // Some fields are reset to a single space and others to an empty text. The two groups are
    // compared exactly, so they must not be mixed up.
    for (QLabel* label :
         {fields.mEngineOneFileNameText, fields.mEngineTwoFileNameText, fields.mTransferModeTextForEngine1,
          fields.mTransferModeTextForEngine2, fields.mEstimatedTimeText})
        EXPECT_EQ(label->text(), " ");
    for (QLabel* label :
         {fields.mEngineOneRetryTextField, fields.mEngineOneFileSizeText, fields.mEngineTwoFileSizeText})
        EXPECT_EQ(label->text(), "");
    EXPECT_EQ(fields.mTransferStatusField->text(), " Calculating ...");
    EXPECT_TRUE(fields.mEngineTwoFileIconView->pixmap().isNull());
    EXPECT_EQ(fields.backupRestoreLevelIndicator->value(), 0);
    EXPECT_TRUE(fields.enableBandwidthThrottingButton->isEnabled() &&
                fields.bandwidthThrottingSlider->isEnabled());
}

// The stored preferences and what the throttle controls should show for them; rate is expected
// both on the slider and in the text beside it.
struct ThrottleCase {
    const char* name;
    QVariantMap preferences;
    bool checked;
    int rate;
};

// With throttling on, the slider takes BandwidthThrottleForIdleKey, otherwise
// BandwidthThrottleKey. The first two cases store both rates, 30 and 80, so reading the wrong key
// shows at once.
TEST_F(ProgressRequests, LoadBackupDefaultsShowsTheRateThatAppliesWhileTheComputerIsInUse) {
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
        controller.loadBackupDefaults();
        const BackupProgressWindow& fields = window();
        EXPECT_EQ(fields.enableBandwidthThrottingButton->isChecked(), c.checked) << c.name;
        EXPECT_EQ(fields.bandwidthThrottingSlider->value(), c.rate) << c.name;
        // The text follows the limited rate and not the stored one: a stored 250 reads "100".
        EXPECT_EQ(fields.bandwidthThrottingValue->text(), QString::number(c.rate)) << c.name;
        // Asks isHidden because the window itself is not shown here, and a child of a hidden
        // window is never visible, whatever its own setting.
        EXPECT_EQ(fields.mAutopauseInfoLabel->isHidden(), !c.checked) << c.name;
    }
}

// The number of colours inside a child's area of the rendered window: 1 when nothing is drawn.
int coloursIn(const QImage& image, const QWidget& window, const QWidget& child) {
    // The child may sit inside nested widgets, so its corner is translated into the window's
    // coordinates.
    const QRect area(child.mapTo(&window, QPoint(0, 0)), child.size());
    QSet<QRgb> colours;
    // QRect's bottom and right are the last pixels inside, hence the <=: a top of 10 and a height
    // of 20 give rows 10 to 29.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

TEST_F(ProgressRequests, TheProgressPageRendersTheRunsFigures) {
    writePreferences({{kShowProgress, true},
                      {"EnableBandwidthThrottleKey", true},
                      {"BandwidthThrottleForIdleKey", 40},
                      {"BandwidthThrottleKey", 90}});
    controller.mIsRunning = true;
    recordRunShowingProgress();
    // Has to come before the fields are filled below, since it would blank them again.
    controller.loadBackupDefaults();
    BackupProgressWindow& shown = window();
    shown.setGlobalTitle("Scheduled backup is in progress...");
    shown.backupRestoreTabView->setCurrentIndex(1);

    ProgressFigures::Input input;
    // 3 of 8 MB is 37.5 percent. 3 MB in 30 seconds is 104857.6 bytes a second, or 819.2 Kb/s, and
    // the 5 MB left take 50 seconds at that rate.
    input.engineOne.sizeForSession = 3 * 1048576.0;
    input.totalSize = 8 * 1048576;
    input.elapsedSeconds = 30;
    const ProgressFigures figures(input);
    shown.mEngineOneFileNameText->setText("/home/alice/Documents/<b>report</b>.pdf");
    shown.mEngineOneFileSizeText->setText("3 MB");
    shown.mTransferModeTextForEngine1->setText("[Full Backup]");
    // The bar takes whole numbers, so 37.5 is cut to 37, while the text keeps its decimals.
    shown.backupRestoreLevelIndicator->setValue(int(figures.percent()));
    shown.mProgressField->setText(figures.progressText());
    // No value would leave the field empty, and the comparison below would then fail.
    shown.mTransferStatusField->setText(figures.transferStatusText(104857.6).value_or(QString()));
    shown.mEstimatedTimeText->setText(figures.remainingTime().text);
    shown.mElapsedTimeText->setText(ProgressFigures::elapsedTimeText(input.elapsedSeconds));
    controller.showProgress();
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();

    const QImage image = shown.grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + "/progress-window.png");
    EXPECT_EQ(shown.mProgressField->text(), "37.50%");
    EXPECT_EQ(shown.mTransferStatusField->text(), "3 MB out of 8 MB (819.2 Kb/s)");
    EXPECT_EQ(shown.mEstimatedTimeText->text(), "00:00:50");
    EXPECT_GT(coloursIn(image, shown, *shown.mProgressField), 1);
    EXPECT_GT(coloursIn(image, shown, *shown.mTransferStatusField), 1);
    // Visible because the preferences above turn throttling on.
    EXPECT_GT(coloursIn(image, shown, *shown.mAutopauseInfoLabel), 1);
    // A name that looks like markup is shown as written.
    EXPECT_EQ(shown.mEngineOneFileNameText->textFormat(), Qt::PlainText);
    // loadBackupDefaults emptied this field and nothing filled it since. Its single colour also
    // shows that the counts above 1 come from drawn text and not from the background.
    EXPECT_EQ(coloursIn(image, shown, *shown.mEngineOneRetryTextField), 1);
}

} // namespace
