// The application's progress window on an X display of the test's own, as the user sees it: the
// run's state set by the test, a grab of the screen saved under the build folder, and the place
// the user closed it at kept for the next one.
#include "EventWait.h"
#include "LoggedInShell.h"
#include "ProgressWindow.h"
#include "ProgressWindowState.h"
#include "RunProgressBox.h"
#include "TestChild.h"
#include "TestTime.h"
#include "UserDefaults.h"
#include "XDesktopSession.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

const char kChildVariable[] = "NORVANE_PROGRESS_WINDOW_CHILD";

QString shotPath() {
    return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/app-progress-window-on-screen.png";
}

// A backup half done, engine one's file on show and engine two waiting for its retry.
ProgressWindowState runningBackup() {
    ProgressWindowState state;
    state.page = ProgressWindowState::Page::Progress;
    state.engineOne = {"/home/alice/Documents/report.pdf", "/home/alice/Documents/report.pdf", "1.5 MB",
                       "[Full Backup]"};
    state.showEngineTwoRetry();
    state.progressText = "50.10%";
    state.level = 50;
    state.transferStatus = "5.1 MB out of 10 MB (1.61 Mb/s)";
    state.estimatedTime = "00:00:09";
    state.elapsedTime = "00:00:10";
    return state;
}

QRect onScreen(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

int darkPixels(const QImage& screen, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += screen.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    return dark;
}

int differingPixels(const QImage& one, const QImage& other, const QRect& area) {
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
    return differing;
}

QImage grabScreenAfterPaint() {
    QTest::qWait(200);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

TEST(AppProgressWindowOnScreen, ShowsTheRunUnderItsTitleAndOpensWhereTheUserClosedIt) {
    if (!XDesktopSession::isAvailable())
        GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
    TempRoot root;
    XDesktopSession desktop(root);
    ASSERT_TRUE(desktop.started());
    QFile::remove(shotPath());
    qputenv(kChildVariable, "1");
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    TestChild child(self, {self, "--gtest_filter=AppProgressWindowOnScreenChild.*"});
    qunsetenv(kChildVariable);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(EventWait::until([&] { return !child.isRunning(); }, 120000));
    const std::optional<int> status = child.waitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the child's checks failed";
    EXPECT_GT(QImage(shotPath()).width(), 0);
}

// Runs on the session's display, started by the test above.
TEST(AppProgressWindowOnScreenChild, Checks) {
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "only run as the child of another test";
    LoggedInShell shell("norvane", false, false);
    QObject::connect(shell.windows.get(), &AppWindows::progressWindowClosedAt, shell.controller,
                     &NorvaneforMacController::storeProgressWindowFrame);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    shell.main().setGeometry(100, 80, 1000, 700);
    shell.windows->setGlobalTitle("Backup is in progress...");
    shell.windows->renderProgressWindow(runningBackup());
    shell.controller->setProgressWindowPosition("Backup");
    ProgressWindow& window = *shell.windows->progressWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(30000)));
    window.raise();
    const QImage screen = grabScreenAfterPaint();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shotPath()).path()));
    ASSERT_TRUE(screen.save(shotPath()));

    // The title: the box's strip above its contents, drawn differently without the title.
    RunProgressBox& box = *window.box();
    const QRect boxArea = onScreen(box);
    const QRect titleStrip(boxArea.topLeft(), QSize(boxArea.width(), box.contentsRect().top()));
    RoundedBox::setGlobalTitle("");
    box.update();
    const QImage untitled = grabScreenAfterPaint();
    EXPECT_GT(differingPixels(screen, untitled, titleStrip), 40) << "no title drawn";
    RoundedBox::setGlobalTitle("Backup is in progress...");

    // The figures: the bar filled to half, the percentage and the status written.
    const QRect bar = onScreen(*box.backupRestoreLevelIndicator);
    const int middle = bar.center().y();
    EXPECT_NE(screen.pixel(bar.left() + bar.width() / 4, middle),
              screen.pixel(bar.left() + bar.width() * 3 / 4, middle));
    EXPECT_GT(darkPixels(screen, onScreen(*box.mProgressField)), 10);
    EXPECT_GT(darkPixels(screen, onScreen(*box.mTransferStatusField)), 20);
    // Engine two's row says it retries.
    EXPECT_EQ(box.mEngineTwoFileNameText->text(), "Retrying....");
    EXPECT_GT(darkPixels(screen, onScreen(*box.mEngineTwoFileNameText)), 10);

    // The user moves it and closes it; a new window of the next session opens there.
    window.move(320, 240);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().topLeft() == QPoint(320, 240); },
                                TestTime::scaled(10000)));
    window.close();
    const std::optional<QRect> stored =
        UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBackupWindowPosition);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->topLeft(), QPoint(320, 240));

    shell.controller->setWindows(nullptr);
    shell.windows = std::make_unique<AppWindows>(shell.controller->applicationName());
    shell.controller->setWindows(shell.windows.get());
    shell.controller->setProgressWindowPosition("Backup");
    ProgressWindow& next = *shell.windows->progressWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next, TestTime::scaled(30000)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.frameGeometry().topLeft() == QPoint(320, 240); },
                                TestTime::scaled(10000)))
        << next.frameGeometry().x() << "," << next.frameGeometry().y();
}

} // namespace
