/*
 * Runs the session log window on a temporary folder of small log files and checks the list, the
 * actions, the viewer and the messages. SetUp writes the files first; a test then builds the
 * window on the folder and calls showSessionLogs, which fills the list. Opening a log goes through
 * the list's opener, which some tests replace to decide whether the desktop accepts the file; when
 * it refuses, the log loads in the viewer, so those tests wait for isLoading to end before reading
 * its text.
 */
#include "SessionLogWindow.h"

#include "LogViewerWindow.h"
#include "QtPrinters.h"
#include "SessionLogList.h"
#include "Shots.h"
#include "TSGradientSelectionTableView.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The tests count on these files: latest first, row 0 is the Restore log and row 1 the Backup log.
// The hidden file is there to be left out, so the list has two rows.
class SessionLogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApp();
        // The folder must exist before makeLog, since opening a file for writing does not make its
        // folder.
        QDir().mkpath(folder);
        makeLog("Backup 12-01-2026-10-00-00", "backed up 3 files\n");
        makeLog("Restore 12-02-2026-09-30", "restored 1 file\n");
        makeLog(".hidden", "");
    }

    // An existing file of that name is emptied first. The text reaches the disk when file goes out
    // of scope, so it is complete once this returns.
    void makeLog(const QString& name, const QByteArray& text) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The list opens with its first row selected, so the selection is cleared to leave the asked
    // row alone selected.
    void select(SessionLogWindow& window, int row) {
        window.tableView()->clearSelection();
        window.tableView()->selectRow(row);
    }

    TempRoot root;
    // Built from root, so it must stay declared after it.
    const QString folder = root.path("SessionLogs");
};

TEST_F(SessionLogWindowTest, ListsTheLogsLatestFirstWithTheFirstSelected) {
    SessionLogWindow window(folder);
    window.showSessionLogs();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    const SessionLogList* list = window.sessionLogList();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->headerData(SessionLogList::DescriptionColumn, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(list->headerData(SessionLogList::StartTimeColumn, Qt::Horizontal).toString(), "Start Time");
    // Indexes are equal only within one model, so this also holds the table to showing the list
    // directly, with no sorting proxy between.
    EXPECT_EQ(window.tableView()->selectionModel()->selectedRows(), QModelIndexList{list->index(0, 0)});
    EXPECT_EQ(list->data(list->index(0, 0)).toString(), "Restore");
    Shots::grab(window, "session-log-window");

    EXPECT_TRUE(window.viewAction()->isEnabled());
    EXPECT_TRUE(window.deleteAction()->isEnabled());
    window.tableView()->clearSelection();
    EXPECT_FALSE(window.viewAction()->isEnabled());
    EXPECT_FALSE(window.deleteAction()->isEnabled());
    // The menu holds the very actions checked above, so it is enabled and disabled with them.
    EXPECT_EQ(window.tableMenu()->actions(), QList<QAction*>({window.viewAction(), window.deleteAction()}));
}

TEST_F(SessionLogWindowTest, ALogTheDesktopCannotOpenShowsInTheViewerTitledWithItsName) {
    SessionLogWindow window(folder);
    // Stands for a desktop with no program for the file; set before the log is opened, as the
    // answer decides whether the viewer is used.
    window.sessionLogList()->setOpener([](const QUrl&) { return false; });
    window.showSessionLogs();
    select(window, 1);
    window.viewAction()->trigger();

    LogViewerWindow* viewer = window.logViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isLoading(); }, TestTime::scaled(5000)));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Backup 12-01-2026-10-00-00");
    EXPECT_EQ(viewer->textView()->toPlainText(), "backed up 3 files\n");
    Shots::grab(*viewer, "log-viewer");

    const QRect restore = window.tableView()->visualRect(window.sessionLogList()->index(0, 0));
    // A double click: the first press selects the row, the second opens it.
    QTest::mouseClick(window.tableView()->viewport(), Qt::LeftButton, {}, restore.center());
    QTest::mouseDClick(window.tableView()->viewport(), Qt::LeftButton, {}, restore.center());
    // Checked without a wait: the title changes when the log is asked for, not when its text has
    // loaded.
    EXPECT_EQ(viewer->windowTitle(), "Restore 12-02-2026-09-30");
}

TEST_F(SessionLogWindowTest, TheViewerShowsWhatDecodesOfALogThatIsNoText) {
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 3 + 1 + 1 + 4 = 9 bytes.
    makeLog("Backup 12-03-2026-10-00-00", QByteArray("ok \xff\x00 end", 9));
    // The later date puts this folder in row 0 and the log made above in row 1.
    QDir().mkpath(folder + "/Backup 12-04-2026-10-00-00");
    SessionLogWindow window(folder);
    window.sessionLogList()->setOpener([](const QUrl&) { return false; });
    window.showSessionLogs();

    select(window, 1);
    window.openSelectedSessionLogs();
    ASSERT_NE(window.logViewer(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.logViewer()->isLoading(); }, TestTime::scaled(5000)));
    // The byte 0xff cannot occur in UTF-8, while a zero byte can; the viewer shows a replacement
    // character for each, and the text after them is kept.
    EXPECT_EQ(window.logViewer()->textView()->toPlainText(),
              QString("ok ") + QChar::ReplacementCharacter + QChar::ReplacementCharacter + " end");

    // A folder in a log's place cannot be read: the viewer takes its name and keeps the text it
    // showed.
    select(window, 0);
    window.openSelectedSessionLogs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.logViewer()->isLoading(); }, TestTime::scaled(5000)));
    EXPECT_EQ(window.logViewer()->windowTitle(), "Backup 12-04-2026-10-00-00");
    EXPECT_EQ(window.logViewer()->textView()->toPlainText(),
              QString("ok ") + QChar::ReplacementCharacter + QChar::ReplacementCharacter + " end");
}

TEST_F(SessionLogWindowTest, ALogRemovedSinceTheListWasReadIsNamedInAMessage) {
    SessionLogWindow window(folder);
    // The opener reports success, so the message can't come from a refused open.
    window.sessionLogList()->setOpener([](const QUrl&) { return true; });
    window.showSessionLogs();
    // Removed after the list was read, so row 0 still names a file that is gone.
    ASSERT_TRUE(QFile::remove(folder + "/Restore 12-02-2026-09-30"));
    select(window, 0);
    window.viewAction()->trigger();

    const QList<QMessageBox*> messages = window.findChildren<QMessageBox*>();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0)->isVisible());
    EXPECT_TRUE(messages.at(0)->text().contains("\"Restore 12-02-2026-09-30\""));
    // The row of the missing log goes too, from two rows to one.
    EXPECT_EQ(window.sessionLogList()->rowCount(), 1);
    messages.at(0)->close();
}

TEST_F(SessionLogWindowTest, DeleteRemovesTheSelectedLogs) {
    SessionLogWindow window(folder);
    window.showSessionLogs();
    select(window, 0);
    // No question is answered here: the file has to be gone as soon as the action returns.
    window.deleteAction()->trigger();
    EXPECT_FALSE(QFile::exists(folder + "/Restore 12-02-2026-09-30"));
    ASSERT_EQ(window.sessionLogList()->rowCount(), 1);
    EXPECT_EQ(window.sessionLogList()->data(window.sessionLogList()->index(0, 0)).toString(), "Backup");
}

} // namespace
