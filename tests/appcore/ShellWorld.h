#pragma once

#include "DistributedNotificationCenter.h"
#include "NorvaneforMacController.h"
#include "PrivateBus.h"
#include "TempRoot.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class QCoreApplication;

// The one application object of the core's test program, made on first use.
QCoreApplication& appCoreTestApp();

// The application's core in a temporary machine with a session bus of its own: the controller
// posts on it and a second connection, standing for the monitor, records what arrives.
class ShellWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    explicit ShellWorld(const QString& brand = "norvane") : root(brand) {}

    NorvaneforMacController& controller();
    // Fills the session of a logged-in account, as the login flow does.
    void fillSession(const QString& user, bool orka, const QString& quotaBytes = "1048576");
    // Waits for the notification to arrive at the monitor's connection.
    bool seen(const QString& notification);

    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> applicationCenter;
    std::unique_ptr<DistributedNotificationCenter> monitorCenter;
    std::unique_ptr<QObject> owner;
    QStringList posted;
};

class ShellWorldBrandB : public ShellWorld {
protected:
    ShellWorldBrandB() : ShellWorld("tessary") {}
};
