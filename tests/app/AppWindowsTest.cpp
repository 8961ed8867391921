/*
 * Drives AppWindows without the rest of the program: each test asks for a window, finds it among
 * the main window's children, clicks its buttons and watches the signals that come out. The tests
 * take the controller's part themselves by giving the answers. Every test calls appTestApp()
 * first, because widgets need an application object.
 */
#include "AppWindows.h"
#include "AppTestApp.h"
#include "FolderNameWindow.h"
#include "MainWindow.h"
#include "MainWindowState.h"
#include "MultipleMacWindow.h"
#include "NorvaneSchedulerController.h"
#include "ScheduleEditSheet.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// topLevelWidgets() also lists hidden windows, so a main window that was made but never shown
// counts too. The search covers the whole process, not one AppWindows.
bool anyMainWindowMade() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* window) { return qobject_cast<MainWindow*>(window) != nullptr; });
}

} // namespace

// The frame the last session left is handed over at start, before the login window shows: the
// main window, which only a session shows, must not be made for it, yet take it when it comes.
TEST(AppWindows, AStoredFrameWaitsForTheMainWindowOfASession) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Mac"));
    const QRect stored(120, 90, 900, 640);
    windows.setMainWindowFrame(stored);
    // This must be asked before renderMainWindow(), which needs the window to exist.
    EXPECT_FALSE(anyMainWindowMade());

    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    EXPECT_EQ(windows.mainWindow()->geometry(), stored);
    EXPECT_EQ(windows.mainWindowFrame(), stored);
}

// A refused folder name keeps the window open under the refusal; a taken one closes it.
TEST(AppWindows, TheFolderNameWindowStaysOpenUnderARefusal) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Mac"));
    // A spy records only what is emitted after it is made, so it comes before the click.
    QSignalSpy entered(&windows, &AppWindows::folderNameEntered);
    windows.showFolderNameWindow();
    auto* window = windows.mainWindow()->findChild<FolderNameWindow*>();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>("mFolderName")->setText("#$%");
    window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The click emits within the call, so no wait is needed. The assertion also protects first()
    // below from an empty list.
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.first().first().toString(), "#$%");
    // A text that is not empty is a refusal; the empty string further down means the name was
    // taken.
    windows.folderNameAnswered("The folder name cannot contain special characters.");
    auto* refusal = window->findChild<QMessageBox*>("FolderNameRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), "The folder name cannot contain special characters.");
    EXPECT_TRUE(window->isVisible());
    // The refusal is answered first, as a user would have to do before trying another name.
    refusal->accept();
    windows.folderNameAnswered(QString());
    // A closed window may be deleted only once the event loop runs, so its disappearance is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return windows.mainWindow()->findChild<FolderNameWindow*>() == nullptr; }, 10000));
}

TEST(AppWindows, TheMultipleComputerWindowsProceedReachesTheController) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Mac"));
    QSignalSpy proceeded(&windows, &AppWindows::multipleMacProceeded);
    windows.showMultipleMacWindow("DESK_MAC", {});
    auto* window = windows.mainWindow()->findChild<MultipleMacWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->chosenName(), "DESK_MAC");
    // This picks the button found last in the window's child tree, so a button added behind it
    // would be clicked instead.
    window->findChildren<QPushButton*>().last()->click();
    EXPECT_EQ(proceeded.count(), 1);
}

// "Schedule backup" opens the scheduler's edit sheet over the main window, not over the scheduler
// window; the controller's cancel closes it.
TEST(AppWindows, TheScheduleSheetOpensOverTheMainWindow) {
    appTestApp();
    TempRoot root;
    AppWindows windows(QStringLiteral("Norvane for Mac"));
    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    NorvaneSchedulerController scheduler(NorvaneSchedulerController::Variant::Application);
    NorvaneScheduleItem proposed;
    proposed.setNorvaneUserName("alice");
    proposed.setUsername("alice-storage");
    // One hour ahead keeps the proposed time in the future while the test runs.
    proposed.setScheduleTime(QDateTime::currentDateTime().addSecs(3600));
    // The test makes this connection itself, and before scheduleBackup(), since a signal emitted
    // without a listener is lost.
    QObject::connect(&scheduler, &NorvaneSchedulerController::mainWindowSheetRequested, &windows,
                     [&] { windows.showScheduleSheet(scheduler); });
    scheduler.scheduleBackup(proposed);
    // Searching from the main window is what proves the sheet's parent.
    auto* sheet = windows.mainWindow()->findChild<ScheduleEditSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([sheet] { return sheet->isVisible(); }, 10000));
    scheduler.cancelSchedulerEditWindow();
    // There is no wait here, so the cancel has to hide the sheet before it returns.
    EXPECT_FALSE(sheet->isVisible());
}
