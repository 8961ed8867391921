// The progress window on screen: it shows the state the controller keeps, and its buttons and
// throttle controls reach the controller.
#include "BackupProgressWindow.h"
#include "DesktopWindows.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "ProgressFigures.h"
#include "PropertyList.h"
#include "RunProgressBox.h"
#include "TempRoot.h"
#include "WindowsTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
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

#include <algorithm>
#include <functional>

namespace {

const QString kShowProgress = "ShowProgressForScheduledJob";

// A run whose state fills every field.
ProgressWindowState runState() {
    ProgressWindowState state;
    state.windowTitle = "alice: Norvane progress";
    state.page = ProgressWindowState::Page::Progress;
    // The tags in the file name are deliberate: a label that guessed its text format would show
    // bold text instead of the name.
    state.engineOne = {"<b>report</b>.pdf", "/home/alice/Documents/<b>report</b>.pdf", "3 MB",
                       "[Full Backup]"};
    state.engineTwo = {"Retrying....", "Retrying....", "", ""};
    state.engineOneRetry = "Retrying...";
    // The figures agree with one another: 3 of 8 MB is 37.5%, shown in full as text and as the
    // whole number 37 on the bar, and the remaining 5 MB take 50 seconds at 819.2 Kb/s.
    state.transferStatus = "3 MB out of 8 MB (819.2 Kb/s)";
    state.estimatedTime = "00:00:50";
    state.elapsedTime = "00:00:30";
    state.progressText = "37.50%";
    state.level = 37;
    state.throttleEnabled = true;
    state.throttleRate = 40;
    state.autopauseNoteShown = true;
    state.paused = true;
    return state;
}

// Runs a real controller with real desktop windows for the account alice, with the user running
// the test as the console user.
class ProgressWindowOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        windowsTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        auto windows = std::make_unique<DesktopWindows>(controller);
        // The plain pointer is taken before ownership moves to the controller, and it stays usable
        // as long as the controller keeps these windows.
        desktop = windows.get();
        controller.setWindows(std::move(windows));
        controller.gNorvaneUserName = controller.guserName = "alice";
    }
    // The environment belongs to the whole process, so the variable is removed to keep it from
    // reaching later tests.
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }

    QString preferencePath() const {
        return controller.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath);
    }
    // Reads the file anew on each call, so the tests see what the controller has saved and not a
    // remembered copy.
    QVariantMap preferences() const { return PropertyList::readDictionary(preferencePath()); }

    // The window of a run under way, brought up as the user asked.
    BackupProgressWindow& shownWindow() {
        // The running flag and the user's entry with BackupProgressState set are put in place
        // before showProgress, so that the controller finds a run under way for this user.
        controller.mIsRunning = true;
        EXPECT_TRUE(
            PropertyList::write(controller.pathForApplicationFile(NorvaneDaemonController::kLogoutStatePath),
                                QVariantList{QVariantMap{{"UserName", HostPaths::userName()},
                                                         {"BackupProgressState", true},
                                                         {"LoginState", false},
                                                         {"LogoutState", false}}}));
        controller.showProgress();
        BackupProgressWindow* window = desktop->backupProgressWindow();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window && window->isVisible());
        return *window;
    }

    // Members are built in this order and destroyed in reverse, so the root exists before the
    // controller is built and outlasts it.
    TempRoot root;
    NorvaneDaemonController controller;
    DesktopWindows* desktop = nullptr;
};

TEST_F(ProgressWindowOnScreen, TheWindowShowsEveryFieldOfTheRunsState) {
    // This window stands alone, without the fixture's controller: render takes what it shows from
    // the state it is given.
    BackupProgressWindow window;
    const ProgressWindowState state = runState();
    window.render(state);
    EXPECT_EQ(window.windowTitle(), state.windowTitle);
    // Page 1 holds the progress and page 0 the counting of files, which the second render below
    // switches to.
    EXPECT_EQ(window.mHeadingBox->backupRestoreTabView->currentIndex(), 1);
    EXPECT_FALSE(window.isEnumerationAnimating());
    EXPECT_EQ(window.mHeadingBox->mEngineOneFileNameText->text(), "<b>report</b>.pdf");
    EXPECT_EQ(window.mHeadingBox->mEngineOneFileNameText->toolTip(), state.engineOne.tip);
    // A name that looks like markup is shown as written.
    EXPECT_EQ(window.mHeadingBox->mEngineOneFileNameText->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.mHeadingBox->mEngineOneFileSizeText->text(), "3 MB");
    EXPECT_EQ(window.mHeadingBox->mTransferModeTextForEngine1->text(), "[Full Backup]");
    EXPECT_EQ(window.mHeadingBox->mEngineTwoFileNameText->text(), "Retrying....");
    EXPECT_EQ(window.mHeadingBox->mEngineOneRetryTextField->text(), "Retrying...");
    EXPECT_EQ(window.mHeadingBox->mTransferStatusField->text(), state.transferStatus);
    EXPECT_EQ(window.mHeadingBox->mEstimatedTimeText->text(), "00:00:50");
    EXPECT_EQ(window.mHeadingBox->mElapsedTimeText->text(), "00:00:30");
    EXPECT_EQ(window.mHeadingBox->mProgressField->text(), "37.50%");
    EXPECT_EQ(window.mHeadingBox->backupRestoreLevelIndicator->value(), 37);
    EXPECT_TRUE(window.enableBandwidthThrottingButton->isChecked());
    EXPECT_EQ(window.bandwidthThrottingSlider->value(), 40);
    EXPECT_EQ(window.bandwidthThrottingValue->text(), "40");
    EXPECT_FALSE(window.mAutopauseInfoLabel->isHidden());
    EXPECT_EQ(window.mPauseButton->text(), "Resume");

    // Rendered on the same window, so what the first state turned on, such as the note and the
    // Resume title, has to be undone by the new state's defaults.
    ProgressWindowState counting;
    counting.enumerating = true;
    counting.throttleControlsEnabled = false;
    window.render(counting);
    EXPECT_EQ(window.mHeadingBox->backupRestoreTabView->currentIndex(), 0);
    EXPECT_TRUE(window.isEnumerationAnimating());
    EXPECT_TRUE(window.mAutopauseInfoLabel->isHidden());
    EXPECT_FALSE(window.enableBandwidthThrottingButton->isEnabled() ||
                 window.bandwidthThrottingSlider->isEnabled());
    EXPECT_EQ(window.mPauseButton->text(), "Pause");
}

// Runs the program's event loop around a close: the loop ends with 7 unless the close made the
// application quit, as it does a little later, through posted events, for its last window.
int eventLoopResultAround(const std::function<void()>& close) {
    // The close is queued so that it runs inside the loop; a quit asked for before exec starts
    // would have no effect. The 100 ms give a posted quit time to arrive, in which case exec
    // returns 0 and not 7.
    QTimer::singleShot(0, qApp, [close] {
        close();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
    });
    return QCoreApplication::exec();
}

TEST_F(ProgressWindowOnScreen, ClosingFromTheWindowManagerCountsAsHideAndNeverEndsTheProgram) {
    BackupProgressWindow& window = shownWindow();
    EXPECT_EQ(eventLoopResultAround([&window] { window.close(); }), 7);
    EXPECT_FALSE(window.isVisible());
    // The default of true makes a missing entry fail, so false has to have been written by the
    // close.
    EXPECT_FALSE(preferences().value(kShowProgress, true).toBool());

    // The controller's own close at the end of a run is no request to hide.
    controller.showProgress();
    // Showing the window again turns the preference back on, which the check after the
    // controller's close relies on.
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(eventLoopResultAround([this] { controller.closeBackupProgressWindow(); }), 7);
    EXPECT_FALSE(window.isVisible());
    // No default here: a missing entry would read as false and fail, so the stored value has to be
    // true after the close.
    EXPECT_TRUE(preferences().value(kShowProgress).toBool());
}

TEST_F(ProgressWindowOnScreen, TheButtonsAndTheThrottleControlsReachTheController) {
    // The two rates differ, 30 for the idle key and 80 for the other, so the value shown later
    // tells which of them is in use.
    PropertyList::write(preferencePath(), QVariantMap{{"EnableBandwidthThrottleKey", false},
                                                      {"BandwidthThrottleForIdleKey", 30},
                                                      {"BandwidthThrottleKey", 80}});
    BackupProgressWindow& window = shownWindow();

    // The controller renders its state at the end of the event loop's turn, before the window is
    // painted again.
    const auto turnEnded = [] { QCoreApplication::sendPostedEvents(); };
    window.enableBandwidthThrottingButton->click();
    EXPECT_TRUE(preferences().value("EnableBandwidthThrottleKey").toBool());
    turnEnded();
    EXPECT_EQ(window.bandwidthThrottingValue->text(), "30") << "the in-use rate shows once throttling is on";

    window.bandwidthThrottingSlider->setValue(25);
    // Setting the value from code does not raise sliderReleased, so the test emits it in place of
    // the user letting go of the handle. The rate is then saved under the idle key, the one in
    // use.
    emit window.bandwidthThrottingSlider->sliderReleased();
    EXPECT_EQ(preferences().value("BandwidthThrottleForIdleKey").toInt(), 25);
    EXPECT_EQ(controller.getThroutingValue(), 25);

    window.mPauseButton->click();
    EXPECT_TRUE(controller.isPause);
    turnEnded();
    EXPECT_EQ(window.mPauseButton->text(), "Resume");
    // The same button resumes, so a second click has to bring the flag back to false.
    window.mPauseButton->click();
    EXPECT_FALSE(controller.isPause);

    window.mHideButton->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(preferences().value(kShowProgress, true).toBool());
    // Hiding also ends the controller's own record of a shown progress window, besides saving the
    // user's choice.
    EXPECT_FALSE(controller.isProgressActivated);
}

// The number of colours inside a child's area of the rendered window: 1 when nothing is drawn.
// The most colours any one row of the child's area shows: the heading box under the pages shades
// from top to bottom, so a field that draws nothing shows one colour in each row.
int coloursIn(const QImage& image, const QWidget& window, const QWidget& child) {
    // Maps the child's place into the window's coordinates, because the image covers the whole
    // window while the child may be nested several levels down.
    const QRect area(child.mapTo(&window, QPoint(0, 0)), child.size());
    qsizetype most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QSet<QRgb> colours;
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
        // Rows are compared one at a time and not pooled; with the shaded background, pooling
        // would count many colours even for an empty field.
        most = std::max(most, colours.size());
    }
    return int(most);
}

TEST_F(ProgressWindowOnScreen, TheProgressPageDrawsTheRunsFigures) {
    ProgressFigures::Input input;
    // The session has moved 3 MB of 8 MB. At 104857.6 bytes a second, which is 819.2 Kb/s, the
    // remaining 5242880 bytes take 50 seconds.
    input.engineOne.sizeForSession = 3 * 1048576.0;
    input.totalSize = 8 * 1048576;
    input.elapsedSeconds = 30;
    const ProgressFigures figures(input);
    ProgressWindowState state = runState();
    // Emptied on purpose: this field is the counterexample at the end, where a label without text
    // has to show a single colour per row.
    state.engineOneRetry.clear();
    state.progressText = figures.progressText();
    // The bar takes whole numbers, so 37.5 becomes 37 while the text keeps its two decimals.
    state.level = int(figures.percent());
    state.transferStatus = figures.transferStatusText(104857.6).value_or(QString());
    state.estimatedTime = figures.remainingTime().text;
    BackupProgressWindow window;
    window.render(state);
    window.present();
    // Lets the pending layout and paint events run first, so the image is taken with the fields at
    // their final places.
    QCoreApplication::processEvents();

    const QImage image = window.grab().toImage();
    image.save(QCoreApplication::applicationDirPath() + "/progress-window.png");
    EXPECT_EQ(window.mHeadingBox->mProgressField->text(), "37.50%");
    EXPECT_EQ(window.mHeadingBox->mTransferStatusField->text(), "3 MB out of 8 MB (819.2 Kb/s)");
    EXPECT_EQ(window.mHeadingBox->mEstimatedTimeText->text(), "00:00:50");
    // More than one colour in a row means that text was really drawn; the text checks above would
    // pass for a label that is hidden or covered.
    EXPECT_GT(coloursIn(image, window, *window.mHeadingBox->mProgressField), 1);
    EXPECT_GT(coloursIn(image, window, *window.mHeadingBox->mTransferStatusField), 1);
    EXPECT_GT(coloursIn(image, window, *window.mAutopauseInfoLabel), 1);
    EXPECT_EQ(coloursIn(image, window, *window.mHeadingBox->mEngineOneRetryTextField), 1);
}

} // namespace

// The run's title, set for the boxes once the window exists, heads the window's pages.
TEST_F(ProgressWindowOnScreen, TheHeadingBoxShowsTheRunsTitle) {
    BackupProgressWindow& window = shownWindow();
    // Set after the window is up, so the title has to reach a window that already exists and not
    // just one built later.
    desktop->setGlobalTitle("Scheduled backup is in progress...");
    // Grabbing paints the window at once, without waiting for the event loop, before the title is
    // read.
    window.grab();
    EXPECT_EQ(window.mHeadingBox->title(), "Scheduled backup is in progress...");
    // The pages have to lie inside the box, otherwise its title would not stand over them.
    EXPECT_TRUE(window.mHeadingBox->isAncestorOf(window.mHeadingBox->backupRestoreTabView));
}
