/*
 * Answers desktop notification calls on a test's bus in the way the chosen ServerKind asks for.
 * Messages arrive on the service's worker thread, where handleMessage() stores each one before
 * deciding on a reply, and the test reads them back with calls() under the same lock. The service
 * registers and disconnects through blocking calls on that thread, so registered() is settled once
 * the constructor returns.
 */
#include "FakeNotificationService.h"

#include <QDBusConnection>
#include <QMutexLocker>
#include <QStringList>

namespace {

const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

bool FakeNotificationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.interface() != "org.freedesktop.Notifications")
        return false;
    QMutexLocker locker(&mLock);
    mCalls.append(message);
    // True without a reply means handled, so Qt sends no error either and the caller waits until
    // its own timeout. The call is already recorded by then.
    if (mKind == ServerKind::NeverAnswers)
        return true;
    if (message.member() == "GetCapabilities") {
        if (mKind == ServerKind::KnowsNoCapabilities)
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no"));
        else if (mKind == ServerKind::ReadsBodyMarkup)
            connection.send(message.createReply(QStringList{"actions", "body", "body-markup"}));
        else
            connection.send(message.createReply(QStringList{"actions", "body"}));
    } else if (message.member() == "Notify") {
        // The second argument of Notify is the id to replace. A nonzero id is returned unchanged
        // and uses up no new one; otherwise the counter is raised first, so the first new
        // notification gets 42.
        const uint replacesId = message.arguments().value(1).toUInt();
        connection.send(message.createReply(replacesId != 0 ? replacesId : ++mLastId));
    } else {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no"));
    }
    return true;
}

QList<QDBusMessage> FakeNotificationServer::calls(const QString& member) const {
    QMutexLocker locker(&mLock);
    QList<QDBusMessage> found;
    for (const QDBusMessage& call : mCalls)
        if (call.member() == member)
            found.append(call);
    return found;
}

FakeNotificationService::FakeNotificationService(const QString& busAddress, ServerKind kind)
    : mServer(std::make_unique<FakeNotificationServer>(kind)) {
    mThread.start();
    mServer->moveToThread(&mThread);
    QMetaObject::invokeMethod(
        mServer.get(),
        [this, busAddress] {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress, "fake-notifications");
            mRegistered = bus.registerVirtualObject(notificationsPath, mServer.get()) &&
                          bus.registerService("org.freedesktop.Notifications");
        },
        Qt::BlockingQueuedConnection);
}

FakeNotificationService::~FakeNotificationService() {
    // The connection is dropped while the thread's loop still runs, since the blocking call would
    // never return after quit().
    QMetaObject::invokeMethod(
        mServer.get(), [] { QDBusConnection::disconnectFromBus("fake-notifications"); },
        Qt::BlockingQueuedConnection);
    mThread.quit();
    mThread.wait();
}
