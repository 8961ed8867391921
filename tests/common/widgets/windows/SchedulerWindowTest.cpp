/*
 * Drives the scheduler window and the small widgets around it, and checks what a user would meet:
 * cell texts, colours in a grabbed picture, message boxes and the saved archive. Tests on the
 * fixture start with showWith, which saves the jobs before it builds the controller and the
 * window, then act through toolbar actions or child widgets found by object name. Boxes and sheets
 * may take some turns of the event loop to appear, so the tests poll for them with a time limit.
 * The DayControl and DragImage tests stand apart from the fixture and so set up the application
 * themselves.
 */
#include "SchedulerWindow.h"
#include "DayControl.h"
#include "DayControlItem.h"
#include "DayOfMonthPopUp.h"
#include "DragImage.h"
#include "KitImages.h"
#include "LogViewerWindow.h"
#include "PropertyList.h"
#include "ScheduleEditSheet.h"
#include "SchedulerTableModel.h"
#include "SchedulesArchive.h"
#include "ScreenPlacement.h"
#include "TSGradientSelectionTableView.h"

#include "QtPrinters.h"
#include "Shots.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The frame as the failure message shows it.
std::string frameShown(const QRect& frame) {
    // The place comes before the size, so QRect(120, 80, 640, 300) reads "120,80 640x300".
    return QString("%1,%2 %3x%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .toStdString();
}

// A fixed moment in UTC, so the time the jobs hold does not move with the machine's clock or zone.
const QDateTime kRun(QDate(2025, 3, 3), QTime(21, 30), Qt::UTC);

// The frequency is a bare number: in the tests below 4 shows as "Monthly" in the table and 5 opens
// the sheet on "Week-Day(s)". A status of 1 shows as "In progress". Both user names get the same
// text, so a job read back from the archive can be told by norvaneUserName.
NorvaneScheduleItem job(const QString& user, int frequency, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername(user);
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setDestination("MyNorvane");
    item.setScheduleTime(kRun);
    return item;
}

// Compares two channels instead of one exact shade, so differing blues pass: red 40 with blue 200
// does, since 200 > 100, while a grey of 200 in each channel does not, since 200 is below 260.
bool isBlue(const QColor& color) {
    return color.blue() > color.red() + 60;
}

// Bright and nearly neutral: (240, 240, 240) passes, while a pale blue such as (200, 220, 255) is
// bright enough but fails, as red and blue lie 55 apart.
bool isLight(const QColor& color) {
    return color.lightness() > 180 && std::abs(color.red() - color.blue()) < 20;
}

// The window's message or question box that is open now.
QMessageBox* openBox(const QWidget& window, const char* name) {
    QMessageBox* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looked up again at each poll, since the box may not have been made at the first one.
            // A box that exists but is hidden does not end the wait.
            found = window.findChild<QMessageBox*>(name);
            return found && found->isVisible();
        },
        TestTime::scaled(5000));
    // When the time runs out, found may still point to a hidden box, so null is returned in its
    // place and callers have one value to test.
    return shown ? found : nullptr;
}

// A match returns before FAIL is reached. The button's text must equal the given one in full, any
// ampersand included. A fatal failure here ends this helper but not the test that called it.
void click(QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button->click();
    FAIL() << "no button " << text.toStdString();
}

// The controller and the window are optionals because they can't be built with the fixture: the
// application and the archive have to be ready first. A test that calls showWith gets both.
class SchedulerWindowTest : public ::testing::Test {
protected:
    SchedulerWindowTest() { widgetTestApp(); }

    // The archive is written first so that the controller built next finds these jobs. Waiting
    // until the window is exposed matters to the tests that grab a picture or read geometry
    // afterwards.
    void showWith(const QList<NorvaneScheduleItem>& items) {
        ASSERT_TRUE(SchedulesArchive::write(items));
        mController.emplace();
        mWindow.emplace(*mController);
        mWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*mWindow, TestTime::scaled(5000)));
    }

    // Null when the toolbar holds no action of that name, which is how the first test below checks
    // that the names exist.
    QAction* action(const char* name) { return mWindow->toolbar()->findChild<QAction*>(name); }

    // Reads the model the table shows, so row counts from the top as sorted on screen and may
    // differ from the job's place in the archive.
    QString cell(int row, int column) {
        return mWindow->table()->model()->index(row, column).data().toString();
    }

    // Members are destroyed in reverse order, so the window goes before the controller it was
    // built on, and the temporary root goes last. Keep this order when adding members.
    TempRoot mRoot;
    std::optional<NorvaneSchedulerController> mController;
    std::optional<SchedulerWindow> mWindow;
};

} // namespace

TEST_F(SchedulerWindowTest, ShowsTheJobsWithTheRunningOnesStatusAndTheToolbar) {
    showWith({job("alice", 2), job("bob", 4, 1)});
    // Checks the model's consistency when made and again as the model signals changes, for as long
    // as it stays in scope.
    QAbstractItemModelTester tester(mWindow->table()->model());
    for (const char* name : {"EditItem", "ImmediateItem", "RefreshItem", "StopTransferItem", "DeleteItem"})
        EXPECT_NE(action(name), nullptr) << name;
    ASSERT_EQ(mWindow->table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, SchedulerTableModel::UserColumn), "alice");
    EXPECT_EQ(cell(1, SchedulerTableModel::StatusColumn), "In progress");
    EXPECT_EQ(cell(1, SchedulerTableModel::ScheduleColumn), "Monthly");
    mWindow->table()->selectRow(1);
    // The window is made active and the table focused before the grab, because a selection may be
    // painted in another colour without focus.
    mWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*mWindow, TestTime::scaled(5000)));
    mWindow->table()->setFocus();
    const QImage shot = Shots::grab(*mWindow, "scheduler-window");
    const QRect row = mWindow->table()->visualRect(mWindow->table()->model()->index(1, 0));
    // visualRect counts from the viewport while the picture is of the whole window, so the point
    // must be mapped. It lies 4 pixels in from the right edge, at x = 596 in a viewport 600 wide,
    // halfway down the selected row.
    const QPoint inWindow = mWindow->table()->viewport()->mapTo(
        &*mWindow, QPoint(mWindow->table()->viewport()->width() - 4, row.center().y()));
    EXPECT_TRUE(isBlue(shot.pixelColor(inWindow))) << shot.pixelColor(inWindow).name().toStdString();
}

// Sorting puts alice in row 0 although she is second in the archive. A delete that used the shown
// row as the archive's position would remove carol instead. The jobs left keep their saved order,
// carol then bob, so the sort must not reorder the archive.
TEST_F(SchedulerWindowTest, DeleteAfterASortByAColumnRemovesTheSelectedJob) {
    showWith({job("carol", 2), job("alice", 2), job("bob", 2)});
    mWindow->table()->horizontalHeader()->setSortIndicator(SchedulerTableModel::UserColumn,
                                                           Qt::AscendingOrder);
    ASSERT_EQ(cell(0, SchedulerTableModel::UserColumn), "alice");
    mWindow->table()->selectRow(0);
    action("DeleteItem")->trigger();
    // The archive is read straight after this click with no wait, so the delete has to be finished
    // by the time the button's click returns.
    click(openBox(*mWindow, "schedulerQuestion"), "Yes");
    QStringList left;
    for (const NorvaneScheduleItem& item : SchedulesArchive::read())
        left.append(item.norvaneUserName());
    EXPECT_EQ(left, (QStringList{"carol", "bob"}));
}

TEST_F(SchedulerWindowTest, TheRefreshRunsWhileTheWindowShowsAndWritesNothingWhenNothingChanged) {
    showWith({job("alice", 2), job("bob", 2)});
    const QString archive = SchedulesArchive::path();
    QFile file(archive);
    // The file must be open for its time to be set, and ReadWrite keeps its content where
    // WriteOnly alone would empty it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime longAgo(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    // With the file's time put back to 2020, a single write during the refreshes would show as a
    // jump to the present.
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(mController->isRefreshing());
    // Six refreshes stand for the minute of ten-second ones.
    mController->setRefreshInterval(10);
    QSignalSpy refreshed(&*mController, &NorvaneSchedulerController::schedulesChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() >= 6; }, TestTime::scaled(5000)));
    EXPECT_EQ(QFileInfo(archive).lastModified(), longAgo.toLocalTime());
    // Refreshing is tied to the window being shown: the next line allows no turn of the event loop
    // between hiding and stopping.
    mWindow->hide();
    EXPECT_FALSE(mController->isRefreshing());
}

TEST_F(SchedulerWindowTest, TheSheetInWeekDaysShowsMondayToFridayWithTheDayOfMonthOff) {
    showWith({job("alice", 5)});
    mWindow->table()->selectRow(0);
    action("EditItem")->trigger();
    ScheduleEditSheet* sheet = mWindow->editSheet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, TestTime::scaled(5000)));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->kindRow(NextRunRules::FirstRow)->text(), "Week-Day(s)");
    EXPECT_TRUE(sheet->kindRow(NextRunRules::FirstRow)->isChecked());
    EXPECT_FALSE(sheet->dayOfMonth()->isEnabled());
    const QImage shot = Shots::grab(*sheet, "schedule-edit-sheet-weekdays");
    // Day 0 is Sunday, so 1 to 5 are Monday to Friday. Both the toggle's state and its painted
    // colour are checked, as either could be wrong alone.
    for (int day = 0; day < 7; ++day) {
        DayControlItem* item = sheet->dayControl()->item(day);
        EXPECT_EQ(item->state(), day >= 1 && day <= 5) << day;
        // The middle of the toggle's width, 6 pixels above its bottom: (30, 34) in a toggle of 60
        // by 40, then mapped to the sheet that was grabbed.
        const QPoint point = item->mapTo(sheet, QPoint(item->width() / 2, item->height() - 6));
        EXPECT_EQ(isBlue(shot.pixelColor(point)), day >= 1 && day <= 5)
            << day << shot.pixelColor(point).name().toStdString();
    }

    // Opening the day-of-month pop-up switches the sheet to the monthly kind first.
    sheet->dayOfMonth()->setEnabled(true);
    sheet->dayOfMonth()->showPopup();
    sheet->dayOfMonth()->hidePopup();
    EXPECT_TRUE(sheet->kindRow(NextRunRules::MonthlyRow)->isChecked());
    EXPECT_FALSE(sheet->kindRow(NextRunRules::FirstRow)->isChecked());
    // Leaving the week-day kind also clears the days that were on.
    EXPECT_EQ(sheet->dayControl()->dayState(), DaySet::kAllOff);
    // Cancelling has to end the controller's editing state as well as close the sheet.
    sheet->reject();
    EXPECT_FALSE(mController->isEditingSchedule());
}

TEST(DayControl, SevenLabelledTogglesThatPulseWithoutBlocking) {
    widgetTestApp();
    DayControl control;
    control.resize(7 * 60, 40);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control, TestTime::scaled(5000)));
    // dayState reads 0 after choosing all seven days and again after choosing none, so it can't
    // tell these two calls apart. The days below are chosen after setDayState(1).
    control.setSelectedDays({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(control.dayState(), 0);
    control.setSelectedDays({});
    EXPECT_EQ(control.dayState(), 0);
    control.setDayState(1);
    control.setSelectedDays({2, 4});
    const QImage shot = Shots::grab(control, "day-control");
    const QStringList names{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int day = 0; day < 7; ++day) {
        DayControlItem* item = control.item(day);
        EXPECT_EQ(item->objectName(), names[day]);
        // QRect's bottom is top + height - 1, so a toggle at top 0 with height 40 is sampled at y
        // = 39 - 6 = 33.
        const QColor colour = shot.pixelColor(item->geometry().center().x(), item->geometry().bottom() - 6);
        EXPECT_EQ(isBlue(colour), day == 2 || day == 4) << day << colour.name().toStdString();
        if (day != 2 && day != 4) {
            EXPECT_TRUE(isLight(colour)) << day << colour.name().toStdString();
        }
    }

    // Made after the setters above, so the count of 1 comes from the click alone.
    QSignalSpy changed(&control, &DayControl::stateDidChange);
    DayControlItem* sunday = control.item(0);
    QTest::mouseClick(sunday, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    // Sunday was added last but is listed first: the days come back in ascending order.
    EXPECT_EQ(control.selectedDays(), (QList<int>{0, 2, 4}));
    EXPECT_TRUE(sunday->isPulsing()) << "the click returned before the pulse ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sunday->isPulsing(); }, TestTime::scaled(5000)));
}

// The longest name is not cut at the control's smallest width.
TEST(DayControl, EveryDaysNameFitsItsToggle) {
    widgetTestApp();
    DayControl control;
    // The tightest case: a name that fits at the smallest size also fits in a wider toggle.
    control.resize(control.minimumSize());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control, TestTime::scaled(5000)));
    for (int day = 0; day < 7; ++day) {
        const DayControlItem* item = control.item(day);
        EXPECT_LE(QFontMetrics(item->labelFont()).horizontalAdvance(DayControlItem::dayName(day)),
                  item->width())
            << DayControlItem::dayName(day).toStdString();
    }
}

TEST(DragImage, TheBadgeGrowsWithTheCount) {
    widgetTestApp();
    // The counts lie on both sides of each step, 99 and 100, 999 and 1000: the badge changes with
    // the number of digits, two giving drag1 and five giving drag4.
    const struct {
        int rows;
        const char* badge;
    } cases[] = {{2, "drag1"},   {99, "drag1"},   {100, "drag2"},
                 {999, "drag2"}, {1000, "drag3"}, {10000, "drag4"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DragImage::badgeName(c.rows), c.badge) << c.rows;
        // The count is drawn inside the badge's picture and must not enlarge it.
        EXPECT_EQ(DragImage::forRows(c.rows).size(), KitImages::imageNamed(c.badge).size()) << c.rows;
    }
}

// The count is written where the badge's picture leaves room for it: its left edge 7 pixels in for two
// digits and 10 otherwise, its baseline's descent 7 pixels above the badge's bottom edge.
TEST(DragImage, TheCountSitsWhereTheBadgeLeavesRoomForIt) {
    widgetTestApp();
    const struct {
        int rows;
        int left;
    } cases[] = {{5, 10}, {42, 7}, {100, 10}, {4321, 10}};
    for (const auto& c : cases) {
        // Both pictures are brought to one format, so that pixels that differ are those the count
        // was drawn on.
        const QImage badge =
            KitImages::imageNamed(DragImage::badgeName(c.rows)).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = DragImage::forRows(c.rows).toImage().convertToFormat(QImage::Format_ARGB32);
        // Starting values that fail the checks below if no pixel differs: a first column at the
        // full width is too far right, and a last row of -1 is too high.
        int firstColumn = drawn.width();
        int lastRow = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != badge.pixel(x, y)) {
                    firstColumn = std::min(firstColumn, x);
                    lastRow = std::max(lastRow, y);
                }
        QFont font;
        font.setPointSize(10);
        // For a badge 40 high and a descent of 3 this gives 40 - 7 - 3 = 30, so the lowest changed
        // row may be 27 to 31. The font size has to match the one the badge is drawn with.
        const int baseline = drawn.height() - 7 - QFontMetrics(font).descent();
        EXPECT_GE(firstColumn, c.left) << c.rows;
        // Three columns of slack leave room for the blank a glyph may have at its left: for 42 the
        // first changed column may be 7 to 10.
        EXPECT_LE(firstColumn, c.left + 3) << c.rows;
        EXPECT_GE(lastRow, baseline - 3) << c.rows;
        EXPECT_LE(lastRow, baseline + 1) << c.rows;
    }
}

TEST_F(SchedulerWindowTest, TheWindowsFrameIsKeptInTheApplicationPreferences) {
    showWith({job("alice", 2)});
    mWindow->setGeometry(QRect(120, 80, 640, 300));
    // Closing is what saves the frame, as "x y width height" parted by blanks.
    mWindow->close();
    const QString preferences = NorvaneSchedulerController::pathForApplicationFile(
        NorvaneSchedulerController::kApplicationPreferenceFile);
    EXPECT_EQ(PropertyList::readDictionary(preferences).value(SchedulerWindow::frameKey()).toString(),
              "120 80 640 300");
    // The second window takes up the frame while it is built, before any show.
    SchedulerWindow again(*mController);
    EXPECT_EQ(again.geometry(), QRect(120, 80, 640, 300));
}

// A frame of another screen, or one a damaged file left in the preferences, still opens the window
// wholly on this screen.
TEST_F(SchedulerWindowTest, AnUnusableRememberedFrameStillOpensTheWindowOnTheScreen) {
    showWith({job("alice", 2)});
    // Closed before the loop, since closing saves this window's own frame under the same key the
    // loop writes.
    mWindow->close();
    const QString preferences = NorvaneSchedulerController::pathForApplicationFile(
        NorvaneSchedulerController::kApplicationPreferenceFile);
    const QRect screen = mWindow->screen()->availableGeometry();
    // Frames beyond the top left and the bottom right, one larger than a screen, a number above
    // 2147483647, the largest 32-bit int, words in place of numbers, and too few values.
    for (const char* frame : {"-900 -700 640 300", "5000 4000 640 300", "10 10 90000 90000",
                              "99999999999 0 640 300", "left top wide high", "120 80", ""}) {
        ASSERT_TRUE(
            PropertyList::write(preferences, QVariantMap{{SchedulerWindow::frameKey(), QString(frame)}}));
        SchedulerWindow again(*mController);
        EXPECT_TRUE(screen.contains(again.geometry())) << frame << " " << frameShown(again.geometry());
        // geometry() leaves out the title bar, so a window wholly inside the screen could still
        // have its bar cut off at the top. The allowance keeps room for it.
        EXPECT_GE(again.geometry().top() - screen.top(), ScreenPlacement::kTitleBarAllowance)
            << frame << ": the title bar is on the screen";
    }
}

TEST_F(SchedulerWindowTest, TheSheetAsksBeforeACutOffAndStaysOpenOnBadAddresses) {
    showWith({job("alice", 2)});
    mWindow->table()->selectRow(0);
    action("EditItem")->trigger();
    ScheduleEditSheet* sheet = mWindow->editSheet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, TestTime::scaled(5000)));

    QCheckBox* cutoff = sheet->findChild<QCheckBox*>("cutoff");
    ASSERT_NE(cutoff, nullptr);
    // The click must return with the question still open, or the lines that answer it would not be
    // reached.
    cutoff->click();
    QMessageBox* question = openBox(*sheet, "cutoffQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().startsWith("You have set '")) << question->text().toStdString();
    click(question, "No");
    // Answering "No" has to undo the choice in both places, the controller's copy of the sheet and
    // the check box itself.
    EXPECT_FALSE(mController->sheet().cutoffEnabled());
    EXPECT_FALSE(cutoff->isChecked());

    QCheckBox* email = sheet->findChild<QCheckBox*>("emailNotification");
    ASSERT_NE(email, nullptr);
    email->click();
    QLineEdit* addresses = sheet->findChild<QLineEdit*>("emailIds");
    ASSERT_NE(addresses, nullptr);
    // The two commas in a row leave an empty entry between two well-formed addresses.
    QTest::keyClicks(addresses, "a@example.com,,b@example.com");
    // Read before the update is tried, so that the last check shows a refused update saved
    // nothing.
    const QList<NorvaneScheduleItem> before = SchedulesArchive::read();
    sheet->updateButton()->click();
    QMessageBox* alert = openBox(*mWindow, "schedulerAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Provide a valid email address");
    alert->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(SchedulesArchive::read(), before);
}

TEST_F(SchedulerWindowTest, TheLogViewerShowsAFileAndKeepsItsTextForOneItCannotRead) {
    showWith({job("alice", 2)});
    EXPECT_EQ(mWindow->logViewerWindow(), nullptr) << "made only when a log is shown";
    const QString log = mRoot.path("Logs/Backup 12-01-2026.log");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).path()));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The accented letter takes two bytes in UTF-8, so reading the file as single-byte text would
    // show two characters for it and fail the comparison.
    file.write(QString::fromUtf8("backed up r\u00e9sum\u00e9.txt\n").toUtf8());
    file.close();

    mWindow->openLogViewerForFile(log);
    LogViewerWindow* viewer = mWindow->logViewerWindow();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isLoading(); }, TestTime::scaled(5000)));
    EXPECT_TRUE(QTest::qWaitForWindowActive(viewer, TestTime::scaled(5000))) << "brought to the front";
    EXPECT_EQ(viewer->windowTitle(), "Backup 12-01-2026.log");
    EXPECT_EQ(viewer->textView()->toPlainText(), QString::fromUtf8("backed up r\u00e9sum\u00e9.txt\n"));

    // One path has no file and the other is a folder. For both, the same viewer stays in use and
    // its title moves on to the new name, while the text remains that of the last log it could
    // read.
    for (const QString& unreadable : {mRoot.path("Logs/gone.log"), mRoot.path("Logs")}) {
        mWindow->openLogViewerForFile(unreadable);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isLoading(); }, TestTime::scaled(5000)));
        EXPECT_EQ(mWindow->logViewerWindow(), viewer);
        EXPECT_EQ(viewer->windowTitle(), QFileInfo(unreadable).fileName());
        EXPECT_EQ(viewer->textView()->toPlainText(), QString::fromUtf8("backed up r\u00e9sum\u00e9.txt\n"))
            << unreadable.toStdString();
    }
}

TEST_F(SchedulerWindowTest, ClosingAllWindowsWithTheSheetOpenCancelsItAfterAMessage) {
    showWith({job("alice", 2)});
    mWindow->table()->selectRow(0);
    action("EditItem")->trigger();
    ScheduleEditSheet* sheet = mWindow->editSheet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, TestTime::scaled(5000)));

    // The answer is yes even with the sheet open: the edit is dropped instead of holding the
    // windows open, and the message tells the user so.
    EXPECT_TRUE(mController->canCloseAllWindows());
    QMessageBox* alert = openBox(*mWindow, "schedulerAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "You cannot edit a scheduled job which is currently in progress.");
    EXPECT_FALSE(sheet->isVisible());
    alert->close();
}
