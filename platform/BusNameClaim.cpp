/*
 * Takes a bus name for this process or, when that fails, calls the name's owner and reports
 * whether it answered.
 */
#include "BusNameClaim.h"

#include <QDBusMessage>

namespace {

constexpr int kActivateTimeoutMs = 5000;

} // namespace

BusNameClaim::Result BusNameClaim::claim(QDBusConnection& bus, QObject* object, const QString& name,
                                         const QString& objectPath, const QString& interfaceName,
                                         QDBusConnection::RegisterOptions options, QString* error) {
    if (!bus.isConnected())
        return Result::NoBus;
    // The object goes first, so whoever finds the name on the bus also finds the object behind it.
    bus.registerObject(objectPath, object, options);
    if (bus.registerService(name))
        return Result::Owned;
    bus.unregisterObject(objectPath);
    const QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath, interfaceName, "Activate");
    // Blocks the calling thread for up to five seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kActivateTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Result::AskedTheOwner;
    if (error)
        *error = reply.errorMessage();
    return Result::OwnerDidNotAnswer;
}
