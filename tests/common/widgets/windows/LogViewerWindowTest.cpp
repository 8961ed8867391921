#include "LogViewerWindow.h"

#include "EventLoopTurns.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "WidgetTestApp.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LogViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApp(); }

    QString writeLog(const QString& name, qint64 bytes) {
        const QString path = root.path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int line = 0; block.size() < 1024 * 1024; ++line)
            block += QByteArray("Backed up /home/alice/Documents/r\xC3\xA9sum\xC3\xA9 ") +
                     QByteArray::number(line) + ".txt\n";
        for (qint64 written = 0; written < bytes; written += block.size())
            file.write(block);
        return path;
    }

    TempRoot root;
};

// A session log of tens of megabytes: the window's thread goes on while it loads (the bench
// log_viewer_watchdog holds how long any one turn may take) and the window ends with the whole text.
TEST_F(LogViewerWindowTest, ALargeLogOpensWhileTheWindowKeepsAnswering) {
    const QString path = writeLog("Backup 12-01-2026-10-00-00", 24 * 1024 * 1024);
    LogViewerWindow viewer;
    const EventLoopTurns turnsWhileLoading([&] { return viewer.isLoading(); });
    viewer.openLogViewerForFile(path);
    EXPECT_TRUE(viewer.isLoading());
    EXPECT_EQ(viewer.windowTitle(), "Backup 12-01-2026-10-00-00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.isLoading(); }, TestTime::scaled(300000)));
    EXPECT_GT(turnsWhileLoading.count(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(viewer.textView()->toPlainText() == QString::fromUtf8(file.readAll()));
}

// The log asked for last is the one shown, and nothing of the one before is added to it.
TEST_F(LogViewerWindowTest, ALogOpenedWhileAnotherLoadsTakesItsPlace) {
    const QString large = writeLog("Backup 12-01-2026-10-00-00", 8 * 1024 * 1024);
    const QString small = root.path("Restore 12-02-2026-09-30");
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("restored 1 file\n");
    file.close();
    LogViewerWindow viewer;
    viewer.openLogViewerForFile(large);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !viewer.textView()->toPlainText().isEmpty(); }, TestTime::scaled(5000)));
    viewer.openLogViewerForFile(small);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.isLoading(); }, TestTime::scaled(5000)));
    EXPECT_EQ(viewer.windowTitle(), "Restore 12-02-2026-09-30");
    EXPECT_EQ(viewer.textView()->toPlainText(), "restored 1 file\n");
}

} // namespace
