#include "AppWindows.h"
#include "AppTestApp.h"
#include "AttachedWindow.h"
#include "BackupSetInfo.h"
#include "FolderNameWindow.h"
#include "LoggedInShell.h"
#include "MainWindow.h"
#include "MainWindowState.h"
#include "MultipleMacWindow.h"
#include "NorvaneSchedulerController.h"
#include "ScheduleEditSheet.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

bool anyMainWindowMade() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* window) { return qobject_cast<MainWindow*>(window) != nullptr; });
}

} // namespace

// The frame the last session left is handed over at start, before the login window shows: the
// main window, which only a session shows, must not be made for it, yet take it when it comes (its
// place and height; the test's small screen is narrower than the window can be).
TEST(AppWindows, AStoredFrameWaitsForTheMainWindowOfASession) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    const QRect stored(20, 40, 700, 500);
    windows.setMainWindowFrame(stored);
    EXPECT_FALSE(anyMainWindowMade());

    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    const QRect shown = windows.mainWindow()->geometry();
    EXPECT_EQ(shown.topLeft(), stored.topLeft());
    EXPECT_EQ(shown.height(), stored.height());
    EXPECT_EQ(windows.mainWindowFrame(), shown);
}

// The Help menu's About item of the real main window opens a window with the version, over the
// main window and leaving it usable.
TEST(AppWindows, TheHelpMenusAboutItemShowsTheVersion) {
    LoggedInShell shell("norvane", false, false);
    QObject::connect(shell.windows.get(), &AppWindows::actionTriggered, shell.controller,
                     &NorvaneforMacController::performAction);
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("7.3.1");
    QMenu* help = nullptr;
    for (QMenu* menu : shell.main().menuBar()->findChildren<QMenu*>())
        if (menu->title() == "Help")
            help = menu;
    ASSERT_NE(help, nullptr);
    QAction* about = help->findChild<QAction*>("orderFrontStandardAboutPanel:");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "About Norvane");
    ASSERT_TRUE(about->isEnabled());
    about->trigger();
    QCoreApplication::setApplicationVersion(before);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = shell.main().findChild<QMessageBox*>("AboutWindow");
            return box && box->isVisible();
        },
        TestTime::scaled(5000)));
    EXPECT_EQ(box->windowTitle(), "About Norvane");
    EXPECT_TRUE(box->text().contains("Version 7.3.1")) << box->text().toStdString();
    EXPECT_FALSE(box->isModal());
    box->close();
}

// A refused folder name keeps the window open under the refusal; a taken one closes it.
TEST(AppWindows, TheFolderNameWindowStaysOpenUnderARefusal) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    QSignalSpy entered(&windows, &AppWindows::folderNameEntered);
    windows.showFolderNameWindow();
    auto* window = windows.mainWindow()->findChild<FolderNameWindow*>();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>("mFolderName")->setText("#$%");
    window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered.first().first().toString(), "#$%");
    windows.folderNameAnswered("The folder name cannot contain special characters.");
    auto* refusal = window->findChild<QMessageBox*>("FolderNameRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), "The folder name cannot contain special characters.");
    EXPECT_TRUE(window->isVisible());
    refusal->accept();
    windows.folderNameAnswered(QString());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return windows.mainWindow()->findChild<FolderNameWindow*>() == nullptr; },
                        TestTime::scaled(10000)));
}

// The window stays until the controller took the choice: a refusal is shown over it.
TEST(AppWindows, TheMultipleComputerWindowsProceedReachesTheController) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    QSignalSpy proceeded(&windows, &AppWindows::multipleMacProceeded);
    windows.showMultipleMacWindow("DESK_MAC", {});
    auto* window = windows.mainWindow()->findChild<MultipleMacWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->chosenName(), "DESK_MAC");
    window->findChildren<QPushButton*>().last()->click();
    EXPECT_EQ(proceeded.count(), 1);
    EXPECT_TRUE(window->isVisible()) << "the controller's answer closes it";
    windows.multipleMacAnswered("Folder name cannot be empty.");
    auto* refusal = window->findChild<QMessageBox*>("MultipleMacRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(window->isVisible());
    refusal->accept();
    windows.multipleMacAnswered(QString());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return windows.mainWindow()->findChild<MultipleMacWindow*>() == nullptr; },
                        TestTime::scaled(10000)));
}

// "Schedule backup" opens the scheduler's edit sheet over the main window, not over the scheduler
// window; the controller's cancel closes it.
TEST(AppWindows, TheScheduleSheetOpensOverTheMainWindow) {
    appTestApp();
    TempRoot root;
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    NorvaneSchedulerController scheduler(NorvaneSchedulerController::Variant::Application);
    NorvaneScheduleItem proposed;
    proposed.setNorvaneUserName("alice");
    proposed.setUsername("alice-storage");
    proposed.setScheduleTime(QDateTime::currentDateTime().addSecs(3600));
    QObject::connect(&scheduler, &NorvaneSchedulerController::mainWindowSheetRequested, &windows,
                     [&] { windows.showScheduleSheet(scheduler); });
    scheduler.scheduleBackup(proposed);
    auto* sheet = windows.mainWindow()->findChild<ScheduleEditSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([sheet] { return sheet->isVisible(); }, TestTime::scaled(10000)));
    scheduler.cancelSchedulerEditWindow();
    EXPECT_FALSE(sheet->isVisible());
}

// The information button opens the balloon; its button leads to the exclusions, and a left click
// anywhere in the main window first closes it.
TEST(AppWindows, TheInformationWindowPointsAtItsButtonAndAClickInTheMainWindowClosesIt) {
    appTestApp();
    TempRoot root;
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    QSignalSpy actions(&windows, &AppWindows::actionTriggered);
    auto* info = windows.mainWindow()->findChild<QToolButton*>(QStringLiteral("BackupSetInfoButton"));
    ASSERT_NE(info, nullptr);
    info->click();
    EXPECT_EQ(actions.takeFirst().value(0).toString(), "showBackupSetInfo:");

    BackupSetInfo measured;
    measured.measuring = false;
    measured.userExclusionBytes = 70;
    windows.showInfoWindow(BackupSetInfo());
    windows.showInfoWindow(measured);
    const QList<AttachedWindow*> balloons = [] {
        QList<AttachedWindow*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* each = qobject_cast<AttachedWindow*>(top); each && each->isVisible())
                found << each;
        return found;
    }();
    ASSERT_EQ(balloons.size(), 1) << "a second showing brings the first up to date";
    const QPointer<AttachedWindow> balloon = balloons.first();
    EXPECT_EQ(balloon->findChild<QLabel*>(QStringLiteral("UserExclusionSize"))->text(),
              "Your exclusions: 70 bytes");
    balloon->findChild<QPushButton*>(QStringLiteral("ViewExcludedFilesButton"))->click();
    EXPECT_EQ(actions.takeFirst().value(0).toString(), "viewExcludedFiles:");
    EXPECT_TRUE(actions.isEmpty()) << "a click in the balloon is not a click in the main window";

    QTest::mouseClick(windows.mainWindow()->centralWidget(), Qt::LeftButton);
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first().value(0).toString(), "closeInfoWindow:");
    windows.closeInfoWindow();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return balloon == nullptr || !balloon->isVisible(); }, TestTime::scaled(5000)));
}

// The question of a scheduled run in the way: Return takes the default "No"; only a click on
// "Yes" stops the scheduled run.
TEST(AppWindows, TheQuestionWhoseDefaultIsNoAnswersYesOnlyWhenClicked) {
    appTestApp();
    AppWindows windows(QStringLiteral("Norvane for Linux"));
    const auto answerWith = [&](const std::function<void(QMessageBox*)>& act) {
        QTimer::singleShot(0, [&] {
            if (QTest::qWaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                                TestTime::scaled(10000)))
                act(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        });
        return windows.askNoOrYes("Norvane for Linux", "Stop the scheduled backup?");
    };
    EXPECT_FALSE(answerWith([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }));
    EXPECT_TRUE(answerWith([](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Yes")
                button->click();
    }));
}
