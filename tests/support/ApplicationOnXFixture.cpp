#include "ApplicationOnXFixture.h"

namespace {

// ctest runs a suite's tests side by side, each with its own program writing shots: a folder
// shared by the suite would let one test read, or lose, the other's sheet. Each test keeps its
// shots in a folder of its own name below the one given.
QString ownShotsFolder(const QString& folder) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return folder;
    const QString name = QString::fromUtf8(test->name()).replace('/', '-');
    return folder.endsWith("/" + name) ? folder : folder + "/" + name;
}

} // namespace

ApplicationOnXFixture::ApplicationOnXFixture(const RememberedAccount& account, const QString& shotsFolder,
                                             const QVariantMap& worldSettings, const QSize& screen,
                                             bool windowManager)
    : world(worldSettings), shots(shotsFolder.isEmpty() ? world.path("shots") : ownShotsFolder(shotsFolder)),
      mAccount(account), mScreen(screen), mWindowManager(windowManager) {}

void ApplicationOnXFixture::SetUp() {
    if (const QString tool = ApplicationDesktop::missingTool(); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    ASSERT_TRUE(world.started());
    desktop = std::make_unique<ApplicationDesktop>(world, shots, mScreen, mWindowManager);
    ASSERT_TRUE(desktop->started());
    ASSERT_TRUE(ApplicationDesktop::remember(world, mAccount));
}
