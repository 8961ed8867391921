#include "AppWindows.h"
#include "AppTestApp.h"
#include "MainWindow.h"
#include "MainWindowState.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_FALSE(anyMainWindowMade());

    MainWindowState state;
    state.visible = true;
    windows.renderMainWindow(state);
    EXPECT_EQ(windows.mainWindow()->geometry(), stored);
    EXPECT_EQ(windows.mainWindowFrame(), stored);
}
