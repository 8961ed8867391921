#pragma once

#include "DistributedNotificationCenter.h"
#include "NorvaneMonitorController.h"
#include "PrivateBus.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A machine of one desktop user for the monitor's controller: a temporary root of the brand, a
// session bus of the test's own on which the application posts and observes notifications, and
// the account's files written as the application and the daemon write them. The account "alice"
// is logged in from the start.
class MonitorWorld : public testing::Test {
protected:
    explicit MonitorWorld(const QString& brand = "norvane") : root(brand) {}
    void SetUp() override;
    void TearDown() override;

    // The controller, started; its program is a login item of the root's user.
    NorvaneMonitorController& monitor();
    // The application: posts to the monitor and records the names it posts.
    DistributedNotificationCenter& application();
    void post(const QString& name);
    // Waits until everything posted so far, by either side, has been delivered.
    void settle();

    void login(const QString& user);
    // A property-list dictionary, its folder made first.
    static void writeDictionary(const QString& file, const QVariantMap& values);
    void configure(const QString& key, const QString& value);
    QString path(int index, const QString& user = QString()) const;
    void writeQuota(const QVariant& total, const QVariant& used);
    void setInteractiveBackup(const QString& user);
    // One scheduled job of the user, in progress or not.
    void addSchedule(const QString& user, int status);
    QString monitorTrace() const;
    int tagIndex(int tag) { return monitor().menu().indexOfTag(tag); }
    bool isChecked(int tag) { return monitor().menu().item(tagIndex(tag)).checked; }

    int argc = 1;
    char name[13] = "test_monitor";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> monitorCenter;
    std::unique_ptr<DistributedNotificationCenter> applicationCenter;
    std::unique_ptr<NorvaneMonitorController> controller;
    QStringList alerts;
    QStringList posted;
};

class TessaryMonitorWorld : public MonitorWorld {
protected:
    TessaryMonitorWorld() : MonitorWorld("tessary") {}
};
