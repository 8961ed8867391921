/*
 * Finds the console user with two blocking property requests on the system bus: the seat object
 * names its active session, and that session's object then gives its properties, of which name()
 * uses the class and the user. Building a request, sending it and reading its answer are separate
 * steps, so a caller can send the messages its own way and still use the same parsing. A step that
 * fails yields an empty value, which name() ends up returning as nobody.
 */
#include "ConsoleUser.h"

#include "TraceSink.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString seatPath = QStringLiteral("/org/freedesktop/login1/seat/seat0");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// logind answers at once; a bus that does not must not hold up a caller that polls.
constexpr int replyTimeoutMs = 1000;

QDBusMessage logindRequest(const QString& path, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, path, propertiesInterface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage callLogind(const QDBusMessage& request) {
    return QDBusConnection::systemBus().call(request, QDBus::Block, replyTimeoutMs);
}

// Both parsers check this before they call constFirst(), which needs a list that is not empty.
bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// Says once per process that logind could not be asked, so that a polling caller does not
// fill the trace log.
void traceUnavailable(const QString& reason) {
    // exchange() hands back the old value, so of several threads arriving together just one sees
    // false and traces.
    static std::atomic_bool said{false};
    if (!said.exchange(true))
        TraceSink::trace("ConsoleUser: logind cannot be asked (" + reason + "); nobody is at the console");
}

// A login name from outside is used in paths and comparisons: refuse anything that is not a
// plain name.
bool isPlainUserName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

} // namespace

QDBusMessage ConsoleUser::activeSessionRequest() {
    return logindRequest(seatPath, "Get",
                         {QStringLiteral("org.freedesktop.login1.Seat"), QStringLiteral("ActiveSession")});
}

QString ConsoleUser::activeSessionPathIn(const QDBusMessage& reply) {
    if (!answered(reply)) {
        traceUnavailable(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
        return {};
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>())
        return {};
    // Kept const because reading uses the const overloads of beginStructure() and endStructure();
    // the others write.
    const QDBusArgument argument = value.value<QDBusArgument>();
    // A structure of a string and an object path; the two must be read below in this order.
    if (argument.currentSignature() != "(so)")
        return {};
    QString sessionId;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> sessionId >> path;
    argument.endStructure();
    // logind names "no active session" with the root path.
    return path.path() == "/" ? QString() : path.path();
}

QDBusMessage ConsoleUser::sessionPropertiesRequest(const QString& sessionPath) {
    return logindRequest(sessionPath, "GetAll", {QStringLiteral("org.freedesktop.login1.Session")});
}

QVariantMap ConsoleUser::sessionProperties() {
    if (!QDBusConnection::systemBus().isConnected()) {
        traceUnavailable(QStringLiteral("no system bus"));
        return {};
    }
    // The second call is made only after the first gave a path, so a bus that never answers costs
    // one timeout of 1000 ms, not two.
    const QString sessionPath = activeSessionPathIn(callLogind(activeSessionRequest()));
    if (sessionPath.isEmpty())
        return {};
    return sessionPropertiesIn(callLogind(sessionPropertiesRequest(sessionPath)));
}

QVariantMap ConsoleUser::sessionPropertiesIn(const QDBusMessage& reply) {
    if (!answered(reply))
        return {};
    const QVariant value = reply.arguments().constFirst();
    // The map can come as a QVariantMap or still marshalled as a QDBusArgument; for the latter the
    // signature check keeps qdbus_cast from reading another type.
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value.toMap();
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != "a{sv}")
        return {};
    return qdbus_cast<QVariantMap>(argument);
}

QString ConsoleUser::name() {
    if (qEnvironmentVariableIsSet("NORVANE_CONSOLE_USER"))
        return qEnvironmentVariable("NORVANE_CONSOLE_USER");
    const QVariantMap session = sessionProperties();
    if (session.value("Class").toString() == "greeter")
        return {};
    // Without a session the map is empty, so the name reads as an empty string and
    // isPlainUserName() refuses it.
    const QString user = session.value("Name").toString();
    return isPlainUserName(user) ? user : QString();
}
