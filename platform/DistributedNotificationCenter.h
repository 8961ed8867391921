#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

// Notifications between the programs of one user's session: the application tells the monitor
// to show or hide its items ("AddCDPItem", "ShowRestoreProgress", ...), the monitor tells the
// application what the user chose in its menu ("CDPStateModified",
// "ShowInteractiveBackupProgress"), the web-management agent tells the application that the
// backup set changed.
//
// A notification is one broadcast D-Bus signal on the session bus: member "Posted" of
// interface "org.norvane.DistributedNotificationCenter" at the path of the same name, with the
// notification's name and its object as two strings (a poster may leave the object out). The
// name travels as an argument, so it need not be a valid D-Bus member name, and any program of
// the session can post one, e.g. with "dbus-send --session --type=signal
// /org/norvane/DistributedNotificationCenter org.norvane.DistributedNotificationCenter.Posted
// string:AddCDPItem". Every observer of the session gets it, those of the posting program
// included. Delivery is in the order each program posted them, and never waits for an observer.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& object)>;

    static const QString objectPath;
    static const QString interfaceName;
    static const QString signalName;

    // The center of the user's session bus, made on first use; it lives as long as the
    // program. Made and used on the main thread.
    static DistributedNotificationCenter& defaultCenter();

    // Listens on the bus from the start: once this returns, every notification posted after
    // reaches the observers added later (the bus has taken the subscription).
    explicit DistributedNotificationCenter(const QDBusConnection& bus, QObject* parent = nullptr);

    bool isConnected() const { return mListening; }

    // Posts a notification with an object (empty for none). False for an empty name or when
    // the bus cannot be reached.
    bool postNotificationName(const QString& name, const QString& object = QString());
    // The same from any thread, without a center: a program that only posts need not listen.
    static bool post(const QDBusConnection& bus, const QString& name, const QString& object = QString());

    // Calls the handler, in the receiver's thread, for each notification of that name until
    // the receiver is destroyed or removed as an observer of it. Adding the same receiver and
    // name twice calls it twice. False when the bus cannot be reached: nothing will arrive.
    bool addObserver(QObject* receiver, const QString& name, Handler handler);
    // Ends the receiver's observations of that name, or of every name for an empty one.
    void removeObserver(QObject* receiver, const QString& name = QString());

signals:
    // Every notification of the session, whatever its name.
    void notificationReceived(const QString& name, const QString& object);

private slots:
    void posted(const QDBusMessage& message);

private:
    struct Observation {
        QString name;
        QMetaObject::Connection connection;
    };
    struct Observer {
        QMetaObject::Connection destroyed;
        QList<Observation> observations;
    };

    QDBusConnection mBus;
    bool mListening = false;
    QHash<QObject*, Observer> mObservers;
};
