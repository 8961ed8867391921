#include "ApplicationOnXFixture.h"

ApplicationOnXFixture::ApplicationOnXFixture(const RememberedAccount& account, const QString& shotsFolder,
                                             const QVariantMap& worldSettings, const QSize& screen,
                                             bool windowManager)
    : world(worldSettings), shots(shotsFolder.isEmpty() ? world.path("shots") : shotsFolder),
      mAccount(account), mScreen(screen), mWindowManager(windowManager) {}

void ApplicationOnXFixture::SetUp() {
    if (const QString tool = ApplicationDesktop::missingTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    ASSERT_TRUE(world.started());
    desktop = std::make_unique<ApplicationDesktop>(world, shots, mScreen, mWindowManager);
    ASSERT_TRUE(desktop->started());
    ASSERT_TRUE(ApplicationDesktop::remember(world, mAccount));
}
