// The application's log windows: the session-log window of the account's folder and the running
// logs, opened by the desktop or, when it cannot, by the built-in viewer.
#include "ApplicationLogWindows.h"
#include "AppTestApp.h"
#include "LogViewerWindow.h"

#include "SessionLogList.h"
#include "SessionLogWindow.h"
#include "TempRoot.h"
#include "TestTime.h"
#include <QTest>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// The ASSERT leaves only this helper when the file cannot be opened; the calling test goes on.
// Missing parent folders are created first, because QFile does not make them.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class ApplicationLogWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        appTestApp();
        // The opener stands in for the desktop: it records each path and answers with
        // desktopTakesIt. It reads that field at call time, so a test can flip it after SetUp.
        windows.setOpener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return desktopTakesIt;
        });
    }

    TempRoot root;
    ApplicationLogWindows windows;
    QStringList opened;
    bool desktopTakesIt = true;
};

} // namespace

TEST_F(ApplicationLogWindowsTest, ARunningLogOpensOnTheDesktopOrElseInTheViewer) {
    const QString log = root.path("Logs/InteractiveSessionLog.log");
    writeFile(log, "Backup started\n");
    windows.openLogFile(log);
    EXPECT_EQ(opened, QStringList{log});
    EXPECT_EQ(windows.logViewer(), nullptr);

    // From here the opener refuses, which is the only change between the two calls; the viewer did
    // not exist while the desktop accepted the file.
    desktopTakesIt = false;
    windows.openLogFile(log);
    ASSERT_NE(windows.logViewer(), nullptr);
    // The viewer may still be loading when openLogFile returns, so its text is compared only once
    // isLoading turns false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.logViewer()->isLoading(); }, TestTime::scaled(5000)));
    EXPECT_TRUE(windows.logViewer()->isVisible());
    EXPECT_EQ(windows.logViewer()->textView()->toPlainText(), "Backup started\n");
    EXPECT_EQ(windows.logViewer()->windowTitle(), "InteractiveSessionLog.log");
}

// The window of one account's folder is not another account's; the desktop's opener is the same.
TEST_F(ApplicationLogWindowsTest, TheSessionLogWindowListsTheAccountsFolderAndClosesWithTheSession) {
    const QString alice = root.path("alice/SessionLogs");
    const QString bob = root.path("bob/SessionLogs");
    writeFile(alice + "/Backup 12-01-2026-10-00-00", "one\n");
    writeFile(bob + "/Restore 12-02-2026-09-30", "two\n");
    windows.showSessionLogs(alice);
    SessionLogWindow* first = windows.sessionLogWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    ASSERT_EQ(first->sessionLogList()->sessionLogArray().size(), 1);
    first->openSelectedSessionLogs();
    EXPECT_EQ(opened, QStringList{alice + "/Backup 12-01-2026-10-00-00"});

    // The window is asked for again after this call, and first is not used any more, so the test
    // does not depend on whether the window is reused or replaced.
    windows.showSessionLogs(bob);
    ASSERT_EQ(windows.sessionLogWindow()->sessionLogList()->sessionLogArray().size(), 1);
    // The description is the part of the file name before the date: "Restore 12-02-2026-09-30"
    // gives "Restore".
    EXPECT_EQ(windows.sessionLogWindow()->sessionLogList()->sessionLogArray().at(0).description, "Restore");

    windows.closeAll();
    EXPECT_FALSE(windows.sessionLogWindow()->isVisible());
}
