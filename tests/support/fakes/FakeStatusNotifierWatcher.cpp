/*
 * Stands in for the desktop's tray watcher on a test's bus, so a test can see which tray items a
 * program registers. The D-Bus object runs on a worker thread, where handleMessage() takes
 * registrations and answers property reads, while items() copies the list for the test's thread
 * under the lock. The outer class starts the thread, then registers the object and the service
 * name there, and undoes this in reverse. Its calls into the thread block, so the registration
 * result is known when the constructor returns.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutexLocker>

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kConnectionName = QStringLiteral("fake-status-notifier-watcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

} // namespace

// Handles the calls sent to the watcher's path and keeps the registered items in order of arrival.
// A repeated registration is listed again, and an entry stays for the object's lifetime.
class StatusNotifierWatcherObject : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == kWatcherInterface && message.member() == "RegisterStatusNotifierItem") {
            const QString named = message.arguments().value(0).toString();
            // An item registers with either an object path or a bus name, and both become name
            // plus path. "/Tray/1" from the sender ":1.7" gives ":1.7/Tray/1", and
            // "org.example.App" gives "org.example.App/StatusNotifierItem".
            const QString item = named.startsWith('/') ? message.service() + named : named + kItemPath;
            {
                // The lock covers just the append and is released before the reply. As the item is
                // stored first, a caller that has its reply finds the item in items().
                QMutexLocker locker(&mLock);
                mItems.append(item);
            }
            connection.send(message.createReply());
            return true;
        }
        // A host is accepted but not remembered, because the property that tells of a host is true
        // from the start.
        if (message.interface() == kWatcherInterface && message.member() == "RegisterStatusNotifierHost") {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get") {
            // The arguments of Get are the interface and then the property name, so the name is at
            // index 1. The value travels inside a QDBusVariant, as the Properties interface
            // declares a variant result.
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(property(message.arguments().value(1).toString())))));
            return true;
        }
        if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "GetAll") {
            // Built from the same property() as Get, so both give the same values. A new property
            // has to be added to this list as well as to property() and the introspection text.
            QVariantMap all;
            for (const char* name :
                 {"IsStatusNotifierHostRegistered", "ProtocolVersion", "RegisteredStatusNotifierItems"})
                all.insert(name, property(name));
            connection.send(message.createReply(all));
            return true;
        }
        return false;
    }

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                              "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
                              "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
                              "<signal name=\"StatusNotifierHostRegistered\"/>"
                              "</interface>");
    }

    QStringList items() const {
        QMutexLocker locker(&mLock);
        return mItems;
    }

private:
    // Hides QObject::property() within this class, so the calls above reach this method. It must
    // be called without mLock held, because the item list comes from items(), which takes the
    // lock.
    QVariant property(const QString& name) const {
        // Reported as true so that a program checking for a host before it shows a tray icon goes
        // ahead.
        if (name == "IsStatusNotifierHostRegistered")
            return true;
        if (name == "ProtocolVersion")
            return 0;
        if (name == "RegisteredStatusNotifierItems")
            return items();
        return QVariant();
    }

    mutable QMutex mLock;
    QStringList mItems;
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString& busAddress)
    : mObject(std::make_unique<StatusNotifierWatcherObject>()) {
    // The thread has to run before the blocking call below, which would otherwise wait for ever.
    // The object is moved first, so that the call is carried out on the worker.
    mThread.start();
    mObject->moveToThread(&mThread);
    QMetaObject::invokeMethod(
        mObject.get(),
        [this, busAddress] {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress, kConnectionName);
            // The object is in place before the name is claimed, so a program that reacts to the
            // name appearing finds something to answer it.
            mRegistered = bus.registerVirtualObject(kWatcherPath, mObject.get()) &&
                          bus.registerService(kWatcherInterface);
        },
        Qt::BlockingQueuedConnection);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    // Runs while the event loop is still alive. Only then is the thread ended and waited for, so
    // no message is being handled when the object is destroyed.
    QMetaObject::invokeMethod(
        mObject.get(), [] { QDBusConnection::disconnectFromBus(kConnectionName); },
        Qt::BlockingQueuedConnection);
    mThread.quit();
    mThread.wait();
}

QStringList FakeStatusNotifierWatcher::items() const {
    return mObject->items();
}
