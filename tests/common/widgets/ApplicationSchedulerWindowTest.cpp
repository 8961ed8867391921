/*
 * Runs the scheduler controller in its Application variant, mostly with its window, against
 * schedules written to SchedulesArchive, and reads the stored state back. Each test calls
 * widgetTestApp first and then makes a TempRoot, before any controller exists. Where an account is
 * shown, setShownUser comes before ReloadSchedules, so the loaded list is already limited to it.
 * Between them the tests cover that filter, the saved window frame, an edit made while the archive
 * changes underneath, and the New action.
 */
#include "DaySet.h"
#include "NorvaneSchedulerController.h"
#include "PropertyList.h"
#include "ScheduleEditSheet.h"
#include "SchedulerTableModel.h"
#include "SchedulerWindow.h"
#include "SchedulesArchive.h"
#include "Shots.h"
#include "TSGradientSelectionTableView.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QAction>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The name goes into both user fields, and the time is fixed, so two jobs of one user differ only
// in frequency. The edit test replaces this time with a coming one.
NorvaneScheduleItem job(const QString& user, int frequency) {
    NorvaneScheduleItem item;
    item.setUsername(user);
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setDestination("MyNorvane");
    item.setScheduleTime(QDateTime(QDate(2025, 3, 3), QTime(21, 30), Qt::UTC));
    return item;
}

} // namespace

// The application's window lists its logged-in account's jobs only, while the archive keeps the
// other account's, which a change of the shown ones leaves as they are.
TEST(ApplicationSchedulerWindow, OnlyTheLoggedInAccountsJobsAreShownAndTheOthersKept) {
    widgetTestApp();
    TempRoot root;
    const NorvaneScheduleItem bobs = job("bob", 4);
    // Bob's job stands between Alice's two, so a row of the window is not an index into the
    // archive: her second job is row 1 there but item 2 here.
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2), bobs, job("alice", 3)}));
    NorvaneSchedulerController controller(NorvaneSchedulerController::Variant::Application);
    controller.setShownUser("alice");
    controller.ReloadSchedules();
    SchedulerWindow window(controller);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    const QAbstractItemModel* model = window.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(model->index(row, SchedulerTableModel::UserColumn).data().toString(), "alice");
    Shots::grab(window, "app-scheduler-window");

    // The job is built anew, so it has to be matched by its contents. Deleting waits for an
    // answer, which confirm gives; afterwards Alice's first job and Bob's remain, with his at
    // index 1.
    controller.deleteSchedule({job("alice", 3)});
    controller.confirm(NorvaneSchedulerController::Question::DeleteSchedule, true);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.at(1).isEqualToScheduleItem(bobs));
}

TEST(ApplicationSchedulerWindow, TheFrameIsKeptUnderTheApplicationsOwnKey) {
    widgetTestApp();
    TempRoot root;
    NorvaneSchedulerController controller(NorvaneSchedulerController::Variant::Application);
    {
        SchedulerWindow window(controller);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
        window.setGeometry(QRect(110, 70, 600, 320));
        window.close();
    }
    const QVariantMap stored =
        PropertyList::readDictionary(NorvaneSchedulerController::pathForApplicationFile(
            NorvaneSchedulerController::kApplicationPreferenceFile));
    // The order is x, y, width, height.
    EXPECT_EQ(stored.value("MgSchWindowPosition").toString(), "110 70 600 320");
    EXPECT_FALSE(stored.contains(SchedulerWindow::frameKey()));
    SchedulerWindow again(controller);
    EXPECT_EQ(again.geometry(), QRect(110, 70, 600, 320));
}

// Editing the logged-in account's job saves it on what the archive holds then: the other
// account's job, with the status and next run the daemon wrote while the sheet was open, stays.
TEST(ApplicationSchedulerWindow, AnEditKeepsTheOtherAccountsJobAndTheDaemonsWrites) {
    widgetTestApp();
    TempRoot root;
    const QDateTime now = QDateTime::currentDateTime();
    // Two days ahead, so the run is still to come even if midnight passes during the test.
    const QDateTime later = QDateTime(now.date().addDays(2), QTime(21, 30));
    NorvaneScheduleItem bobs = job("bob", 2);
    bobs.setScheduleTime(later);
    NorvaneScheduleItem alices = job("alice", 2);
    alices.setScheduleTime(later);
    ASSERT_TRUE(SchedulesArchive::write({bobs, alices}));
    NorvaneSchedulerController controller(NorvaneSchedulerController::Variant::Application);
    controller.setShownUser("alice");
    controller.ReloadSchedules();
    ASSERT_EQ(controller.configuredSchedules().size(), 1);
    controller.editSchedule(controller.configuredSchedules().at(0));
    ASSERT_TRUE(controller.isEditingSchedule());
    // Plays the daemon's part while the sheet is open. Items[0] is Bob's job, which the controller
    // does not show.
    ASSERT_TRUE(SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
        items[0].setStatus(1);
        items[0].setScheduleTime(later.addDays(1));
        return true;
    }));
    controller.sheet().stateDidChange(DaySet::fromDays({1, 3}));
    EXPECT_EQ(controller.updateSchedulerEditWindow(), NorvaneSchedulerController::SaveResult::Closed);
    // A save that wrote back a list loaded before the daemon's change would put Bob's old run time
    // back; only Alice's days may differ.
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].username(), "bob");
    EXPECT_EQ(stored[0].status(), 1);
    EXPECT_EQ(stored[0].scheduleTime(), later.addDays(1));
    EXPECT_EQ(stored[1].username(), "alice");
    EXPECT_EQ(stored[1].selectedDaysForSchedule(), (QList<int>{1, 3}));
}

// The application's toolbar begins with "New", which opens the sheet for a new schedule of the
// logged-in account; the monitor's window has no such item.
TEST(ApplicationSchedulerWindow, NewOpensTheSheetForANewScheduleOfTheLoggedInAccount) {
    widgetTestApp();
    TempRoot root;
    NorvaneSchedulerController monitors(NorvaneSchedulerController::Variant::Monitor);
    SchedulerWindow monitorWindow(monitors);
    EXPECT_EQ(monitorWindow.toolbar()->findChild<QAction*>("NewItem"), nullptr);

    NorvaneSchedulerController controller(NorvaneSchedulerController::Variant::Application);
    const NorvaneScheduleItem session = job("alice", 0);
    // The session item is captured by value, so the function does not depend on the local
    // variable.
    controller.setSessionItem([session] { return std::optional<NorvaneScheduleItem>(session); });
    SchedulerWindow window(controller);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    const QList<QAction*> actions = window.toolbar()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first()->objectName(), "NewItem");
    EXPECT_EQ(actions.first()->text(), "New");
    actions.first()->trigger();
    EXPECT_TRUE(controller.isEditingSchedule());
    EXPECT_TRUE(controller.sheet().isNewSchedule());
    EXPECT_EQ(controller.sheet().item().norvaneUserName(), "alice");
    // The controller's state changes at once, but the sheet may become visible later, so this
    // waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.editSheet()->isVisible(); }, TestTime::scaled(10000)));
    Shots::grab(window, "app-scheduler-new");
    // Ends the edit before the window and then the controller are destroyed, in reverse order of
    // their declaration.
    controller.cancelSchedulerEditWindow();
}
