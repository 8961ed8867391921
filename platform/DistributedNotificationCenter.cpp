/*
 * Sends and receives notifications as signals on the D-Bus session bus. The constructor subscribes
 * and then confirms the subscription with a round trip, and its outcome is what addObserver()
 * later returns. An incoming signal enters at posted(), which checks its arguments and emits
 * notificationReceived; each observation is a connection to that Qt signal which filters by name.
 * Posting needs no subscription, so the static post() works on a bus connection alone.
 */
#include "DistributedNotificationCenter.h"

#include "TraceSink.h"

#include <QDBusMessage>

namespace {

// The bus answers at once unless it is stuck; a program then starts without notifications
// rather than hang.
constexpr int kSubscriptionTimeoutMs = 2000;

// A round trip to the bus: it handles one connection's messages in order, so when the answer
// is back, the subscription sent before it is in force.
bool confirmSubscription(const QDBusConnection& bus) {
    const QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                             "org.freedesktop.DBus", "GetId");
    // An error reply or a timeout has another message type, so both count as not confirmed.
    return bus.call(ping, QDBus::Block, kSubscriptionTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

const QString DistributedNotificationCenter::objectPath =
    QStringLiteral("/org/norvane/DistributedNotificationCenter");
const QString DistributedNotificationCenter::interfaceName =
    QStringLiteral("org.norvane.DistributedNotificationCenter");
const QString DistributedNotificationCenter::signalName = QStringLiteral("Posted");

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // Never destroyed: observers may be removed by objects that outlive the program's last
    // event, and the bus connection must not be torn down after the application object.
    static auto* center = new DistributedNotificationCenter(QDBusConnection::sessionBus());
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), mBus(bus) {
    // The order matters: the ping must follow the subscription on the same connection, or its
    // answer would prove nothing about it.
    mListening =
        mBus.isConnected() &&
        mBus.connect(QString(), objectPath, interfaceName, signalName, this, SLOT(posted(QDBusMessage))) &&
        confirmSubscription(mBus);
    if (!mListening)
        TraceSink::trace("Distributed notifications cannot be received: the session bus cannot be reached (" +
                         mBus.lastError().message() + ")");
}

bool DistributedNotificationCenter::postNotificationName(const QString& name, const QString& object) {
    return post(mBus, name, object);
}

bool DistributedNotificationCenter::post(const QDBusConnection& bus, const QString& name,
                                         const QString& object) {
    if (name.isEmpty() || !bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    signal << name << object;
    // True means the message was queued for sending, not that some observer received it.
    return bus.send(signal);
}

bool DistributedNotificationCenter::addObserver(QObject* receiver, const QString& name, Handler handler) {
    if (!receiver)
        return false;
    // Makes an empty record the first time a receiver is seen; later names for it join the same
    // record.
    Observer& observer = mObservers[receiver];
    // One cleanup connection serves the receiver however many names it observes. Without it the
    // hash would keep a key to a dead object, which a new object at the same address would then
    // inherit.
    if (!observer.destroyed)
        observer.destroyed =
            connect(receiver, &QObject::destroyed, this, [this, receiver] { mObservers.remove(receiver); });
    // The receiver is the connection's context object, so Qt runs the lambda in its thread and
    // drops the connection when it is destroyed.
    observer.observations.append(
        {name, connect(this, &DistributedNotificationCenter::notificationReceived, receiver,
                       [name, handler](const QString& posted, const QString& object) {
                           if (posted == name)
                               handler(object);
                       })});
    // The observation is recorded even when this is false.
    return mListening;
}

void DistributedNotificationCenter::removeObserver(QObject* receiver, const QString& name) {
    const auto found = mObservers.find(receiver);
    if (found == mObservers.end())
        return;
    QList<Observation>& observations = found->observations;
    for (auto it = observations.begin(); it != observations.end();) {
        if (!name.isEmpty() && it->name != name) {
            ++it;
            continue;
        }
        disconnect(it->connection);
        it = observations.erase(it);
    }
    // With its last observation gone, the record goes too, and its cleanup connection with it, so
    // that adding the receiver again starts afresh.
    if (observations.isEmpty()) {
        disconnect(found->destroyed);
        mObservers.erase(found);
    }
}

void DistributedNotificationCenter::posted(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Another program may send a signal of this name with other arguments, so the types are
    // checked before use.
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString)
        return;
    const QString name = arguments.first().toString();
    // value(1) gives an invalid QVariant when the object was left out, which becomes an empty
    // string below.
    const QVariant object = arguments.value(1);
    emit notificationReceived(name, object.typeId() == QMetaType::QString ? object.toString() : QString());
}
