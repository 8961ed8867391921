#pragma once

#include "DBusMenuClient.h"
#include "FakeStatusNotifierWatcher.h"
#include "PrivateBus.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The daemon program and the monitor program of one user on one session bus of the test's own,
// with an Orka account "alice" and a scheduled job due now. The monitor runs without a tray, or
// on an X display of the test's own beside a tray host, whose menu the test then reads and
// clicks over the bus as the desktop's panel does.
class MonitorEndToEnd : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("alice");

    void SetUp() override;
    void TearDown() override;

    // An account file of alice's, by its configuration key.
    static QString accountFile(const char* key);
    void useOrkaAccount(int linkRateKBps);
    // Alice's Orka login as the application records it, which the daemon's watch reads.
    static bool rememberOrkaLogin();
    // A daily job of alice's, due half a minute ago, of files of 40 KiB in eight folders.
    void scheduleSet(int files);

    // The monitor program without a tray: its tick runs on regardless.
    void startMonitorWithoutTray();
    // The monitor program on the test's display; true once its tray item has registered.
    bool startMonitorWithTray();
    // The menu of the tray item registered last; none before one registered.
    std::optional<DBusMenuClient> menu() const;
    // Waits until the menu's first level reads the label at the index.
    bool menuShows(int index, const QString& label, int seconds = 30) const;
    bool click(const QString& label) const;

    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<FakeStatusNotifierWatcher> trayHost;
    std::unique_ptr<TestChild> monitor;
};
