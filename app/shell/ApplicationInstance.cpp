#include "ApplicationInstance.h"

#include "ApplicationBusAdaptor.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDBusMessage>

ApplicationInstance::ApplicationInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), mBus(bus) {
    new ApplicationBusAdaptor(this);
}

bool ApplicationInstance::claim() {
    const QString name = TSLocalizedString(QStringLiteral("ApplicationBusName"));
    if (!mBus.isConnected()) {
        TSLogger::logInteractiveTrace(
            QStringLiteral("No session bus: the application runs without guarding its one instance"));
        return true;
    }
    mBus.registerObject(objectPath, this);
    if (mBus.registerService(name))
        return true;
    mBus.unregisterObject(objectPath);
    const QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath, interfaceName, "Activate");
    const QDBusMessage reply = mBus.call(call, QDBus::Block, 5000);
    TSLogger::logInteractiveTrace(
        reply.type() == QDBusMessage::ReplyMessage
            ? QStringLiteral("The application runs already; it was asked to come forward")
            : QString("The application runs already and did not answer: %1").arg(reply.errorMessage()));
    return false;
}

void ApplicationInstance::Activate() {
    emit activated();
}

void ApplicationInstance::ManageSchedules() {
    emit manageSchedulesRequested();
}
