#pragma once

#include "AccountSession.h"
#include "AppTestApp.h"
#include "AppWindows.h"
#include "DistributedNotificationCenter.h"
#include "MainWindow.h"
#include "NorvaneforMacController.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The shell's windows over a controller whose session a fixture filled, as the login fills it.
struct LoggedInShell {
    TempRoot root;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    QObject owner;
    NorvaneforMacController* controller;
    std::unique_ptr<AppWindows> windows;

    LoggedInShell(const QString& brand, bool orka, bool newAccount)
        : root(brand), controller((appTestApp(), NorvaneforMacController::init(center, &owner))) {
        windows = std::make_unique<AppWindows>(controller->applicationName());
        controller->setWindows(windows.get());
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "alice";
        session.gNorvaneQuota = "1048576";
        session.mIsNewUser = newAccount;
        controller->setCurrentTessaryUserName("alice");
        controller->setOrkaUserStatus(orka, false);
        controller->onLoginSuccess();
        // The window is drawn in a turn after the one that opens it, as the user first sees it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return main().updatesEnabled(); }, TestTime::scaled(5000)))
            << "the main window is drawn";
    }
    ~LoggedInShell() { controller->setWindows(nullptr); }

    MainWindow& main() { return *windows->mainWindow(); }
};
