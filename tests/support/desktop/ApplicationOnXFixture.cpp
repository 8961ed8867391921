#include "ApplicationOnXFixture.h"

#include "TestTime.h"
#include "WindowThreadGaps.h"

#include <QFile>

#include <cstdio>

namespace {

// The real goal is 100 ms (the benches hold it, on a quiet machine); this bound catches the
// program waiting on its window thread, on a machine loaded with other tests. What the machine
// keeps it waiting for is not counted: the time the thread waited for a processor, and the time it
// stood blocked while its display server, which runs beside every other test's, answered nobody
// in time (Qt waits for the display's reply at each new window, hide and pointer entry).
constexpr int kLongestGapMs = 500;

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

// The record as the program wrote it, for a person to find the gap in its traces.
QString recorded(const QString& record) {
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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

void ApplicationOnXFixture::TearDown() {
    if (desktop)
        expectLiveWindowThread(*desktop);
}

void expectLiveWindowThread(const ApplicationDesktop& desktop) {
    const WindowThreadGaps gaps(desktop.windowThreadGaps());
    const qint64 longest = gaps.longestOwnMs(desktop.displayLateness());
    testing::Test::RecordProperty("longest_window_thread_gap_ms", int(longest));
    std::printf("longest window-thread gap of the application: %lld ms, %lld ms less its waits for a "
                "processor and the display\n",
                static_cast<long long>(gaps.longestMs()), static_cast<long long>(longest));
    EXPECT_LE(longest, TestTime::scaled(kLongestGapMs))
        << "the application's window thread stood still that long; its gaps (end, milliseconds, of "
           "which waiting for a processor, of which blocked):\n"
        << recorded(desktop.windowThreadGaps()).toStdString();
}
