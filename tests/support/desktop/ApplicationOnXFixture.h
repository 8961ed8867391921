#pragma once

#include "ApplicationDesktop.h"
#include "StandinWorld.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// A test of the built application on an X display of its own, against the stand-in world, with an
// account remembered as the last login so that the program goes to its main window at start.
// With a window manager, asked for, windows are stacked, focused and placed as on a desktop.
// Skipped when a program the test drives it with is missing. A fixture that sets up more calls
// SetUp() first and stops when it skipped or failed.
//
// Each test reports the longest time the application's window thread stood still during its run,
// and fails when it is over the bound stretched for the machine: a window that long without an
// answer looks hung to its user. A fixture that ends the application in its own TearDown()
// calls this one's last.
class ApplicationOnXFixture : public testing::Test {
protected:
    // The shots go into a folder of the test's name below the one given (for a person to look at),
    // or into the world's; the world's configuration takes the settings given.
    explicit ApplicationOnXFixture(const RememberedAccount& account, const QString& shotsFolder = {},
                                   const QVariantMap& worldSettings = {},
                                   const QSize& screen = QSize(1440, 900), bool windowManager = false);
    void SetUp() override;
    void TearDown() override;

    StandinWorld world;
    std::unique_ptr<ApplicationDesktop> desktop;
    // The folder of the application's window shots.
    const QString shots;

private:
    const RememberedAccount mAccount;
    const QSize mScreen;
    const bool mWindowManager;
};

// The check each test of the fixture ends with, for a test that sets up its desktop itself: the
// longest gap of the window thread of the applications started on the desktop, reported, and a
// failure when it is over the bound stretched for the machine.
void expectLiveWindowThread(const ApplicationDesktop& desktop);
