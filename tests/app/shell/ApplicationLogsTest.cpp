// The Logs menu's items, the application's log clean-up and the session's logout line.
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ApplicationLogs = ShellWorld;

// Makes the parent folder and replaces the content, as WriteOnly truncates. ASSERT_TRUE in a
// helper returns from the helper alone: the failure is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Read anew at each call, so a test sees the lines added since its last look.
QString interactiveSessionLog() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"));
}

} // namespace

TEST_F(ApplicationLogs, TheSessionLogItemsShowTheSessionLogsFolder) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    const QString folder =
        controller().pathForApplicationFile(NorvaneforMacController::kSessionLogsFolderPath);
    // Three actions, one result. The call list is emptied per item so that each comparison sees
    // the calls of one action.
    for (const char* item : {"showLog:", "onShowLog:", "showSessionLog:"}) {
        windows.calls.clear();
        controller().performAction(item);
        EXPECT_EQ(windows.calls, QStringList{"showSessionLogs " + folder}) << item;
    }
    // The controller outlives windows, which is a local here, so the pointer has to be taken back
    // before the test returns.
    controller().setWindows(nullptr);
}

// A running log not written yet is said, titled with the application's name; one that is there
// opens.
TEST_F(ApplicationLogs, TheRunningLogsOpenOrSayTheyHaveNotBeenCreated) {
    const struct {
        const char* item;
        unsigned index;
        QString missing;
    } cases[] = {
        {"showInteractiveLog:", NorvaneforMacController::kInteractiveSessionLog,
         " Interactive Backup/Restore Log has not been created "},
        {"showScheduledBackupLog:", NorvaneforMacController::kScheduledBackupLog,
         " Scheduled Backup Log has not been created "},
    };
    for (const auto& c : cases) {
        RecordingWindows windows;
        controller().setWindows(&windows);
        const QString path = controller().pathForApplicationFile(c.index);
        // Removed in case something has already written the log, since the missing case is checked
        // first.
        QFile::remove(path);
        controller().performAction(c.item);
        EXPECT_EQ(windows.calls, QStringList{"beginSheet Log Missing"}) << c.item;
        EXPECT_EQ(windows.sheetTexts, QStringList{c.missing}) << c.item;

        writeFile(path, "a line\n");
        windows.calls.clear();
        controller().performAction(c.item);
        EXPECT_EQ(windows.calls, QStringList{"openLogFile " + path}) << c.item;
        controller().setWindows(nullptr);
    }
}

TEST_F(ApplicationLogs, TheCleanUpKeepsATraceAtItsLimitAndRemovesOneByteMore) {
    // Made first: its start writes to the trace.
    NorvaneforMacController& shell = controller();
    const QString trace = TSLocalizedString("InteractiveTraceFilePath");
    const QString sessionLog = TSLocalizedString("InteractiveSessionLog");
    // 102400 bytes is the largest trace that stays: at 102401, further down, the same call removes
    // it. The session log, at 204801 bytes, goes in the first pass.
    writeFile(trace, QByteArray(102400, 'x'));
    writeFile(sessionLog, QByteArray(204801, 'x'));
    shell.cleanupLogFiles();
    EXPECT_EQ(QFileInfo(trace).size(), 102400);
    EXPECT_FALSE(QFileInfo::exists(sessionLog));
    writeFile(trace, QByteArray(102401, 'x'));
    shell.cleanupLogFiles();
    EXPECT_FALSE(QFileInfo::exists(trace));
}

// A disconnect writes the line, and so may the end of the session's run: once per session.
TEST_F(ApplicationLogs, TheLogoutLineIsWrittenOncePerSession) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().logoutStr();
    // This second call must add nothing, so the count stays at one. A new login arms the line
    // again, and the log is not emptied in between, so the count then reaches two.
    controller().logoutStr();
    EXPECT_EQ(interactiveSessionLog().count("alice has logged out"), 1);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().logoutStr();
    EXPECT_EQ(interactiveSessionLog().count("alice has logged out"), 2);
}
