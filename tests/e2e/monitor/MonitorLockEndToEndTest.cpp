// The monitor program on a display beside a tray host while another program holds the lock of
// the files its menu and its tick change: the menu answers all along, the tick does not wait, and
// the web-management switch is made once the lock is free.
#include "MonitorEndToEnd.h"

#include "DaemonWorld.h"
#include "EventWait.h"
#include "MainThreadWatchdog.h"
#include "OtherProgramLock.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "WindowThreadGaps.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

const QString kWebManagement = QStringLiteral("Web Management");

QString monitorTrace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath"));
}

TEST_F(MonitorEndToEnd, TheMenuAnswersWhileAnotherProgramHoldsTheSharedFilesLocks) {
    ASSERT_TRUE(rememberOrkaLogin());
    const QString webState = QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(webState).path()));
    ASSERT_TRUE(PropertyList::write(webState, QVariantMap{{"bob", "1"}}));
    const QString failures = accountFile("BackupFailCountFilePath");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(failures).path()));
    ASSERT_TRUE(PropertyList::write(failures, QVariantMap{{"ViewScheduleDetails", false}}));
    // The monitor's watchdog records its window thread's gaps throughout.
    const QString gaps = world.path("monitor-window-thread-gaps");
    qputenv(MainThreadWatchdog::kRecordVariable, gaps.toUtf8());
    ASSERT_TRUE(startMonitorWithTray());
    qunsetenv(MainThreadWatchdog::kRecordVariable);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<DBusMenuClient> client = menu();
            const std::optional<DBusMenuClient::Entry> item =
                client ? client->entry(kWebManagement) : std::nullopt;
            return item && item->enabled;
        },
        30));

    OtherProgramLock agent(webState);
    OtherProgramLock daemon(failures);
    ASSERT_TRUE(agent.held() && daemon.held());
    ASSERT_TRUE(click(kWebManagement));
    // Until the monitor's tick has met the locked failure file, every read of the menu is
    // answered at once (a generous bound against a loaded machine), and the switch waits.
    qint64 slowest = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            QElapsedTimer read;
            read.start();
            const std::optional<DBusMenuClient> client = menu();
            const std::optional<DBusMenuClient::Entry> item =
                client ? client->entry(kWebManagement) : std::nullopt;
            slowest = std::max(slowest, read.elapsed());
            EXPECT_TRUE(item && item->toggleState == 0);
            return monitorTrace().contains("is locked by another program");
        },
        60));
    EXPECT_LT(slowest, 500);
    EXPECT_EQ(PropertyList::readDictionary(webState), (QVariantMap{{"bob", "1"}}));

    agent.release();
    daemon.release();
    EXPECT_TRUE(waitFor(
        [&] {
            return PropertyList::readDictionary(webState) == QVariantMap{{"alice", "1"}, {"bob", "1"}};
        },
        30));
    EXPECT_TRUE(waitFor(
        [&] {
            const std::optional<DBusMenuClient> client = menu();
            const std::optional<DBusMenuClient::Entry> item =
                client ? client->entry(kWebManagement) : std::nullopt;
            return item && item->toggleState == 1;
        },
        30));
    EXPECT_TRUE(monitor->isRunning());
    // A generous bound against a loaded machine: a wait for the lock on the window thread would
    // stand it still for the whole hold.
    EXPECT_LE(WindowThreadGaps(gaps).longestMs(), TestTime::scaled(500));
}

} // namespace
