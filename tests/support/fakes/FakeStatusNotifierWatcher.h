#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class StatusNotifierWatcherObject;

// The desktop's tray host as a program sees it on the session bus: a watcher owning
// "org.kde.StatusNotifierWatcher" that reports a registered host, so a program offers its tray
// icon as a bus item with its menu over the bus. It records the items that register. It runs on
// a thread of its own, so it answers while the test's thread waits on a call.
class FakeStatusNotifierWatcher {
public:
    explicit FakeStatusNotifierWatcher(const QString& busAddress);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    bool registered() const { return mRegistered; }
    // Each registered item as "<service><object path>": the service the program named, or its
    // connection's name when it named only a path.
    QStringList items() const;

private:
    QThread mThread;
    std::unique_ptr<StatusNotifierWatcherObject> mObject;
    bool mRegistered = false;
};
