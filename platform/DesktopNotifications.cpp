#include "DesktopNotifications.h"

#include "TraceSink.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// One call to the server, given what is left of the caller's time; an empty reply when the time
// is used up.
QDBusMessage callServer(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                        const QDeadlineTimer& deadline) {
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0)
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                         QStringLiteral("no time left"));
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                       notificationsInterface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, int(remaining));
}

QString reasonOf(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

void traceNotShown(const QString& reason) {
    TraceSink::trace("DesktopNotifications: the notification was not shown (" + reason + ")");
}

// Whether the server reads the body as markup. A server that cannot say is treated as one that
// does: an escaped text shown literally is a lesser harm than a name read as markup.
enum class BodyMarkup { Plain, Markup, NoServer };

BodyMarkup askBodyMarkup(const QDBusConnection& bus, const QDeadlineTimer& deadline, QString* reason) {
    const QDBusMessage reply = callServer(bus, QStringLiteral("GetCapabilities"), {}, deadline);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QVariant capabilities = reply.arguments().value(0);
        if (capabilities.metaType() != QMetaType::fromType<QStringList>())
            return BodyMarkup::Markup;
        return capabilities.toStringList().contains(QStringLiteral("body-markup")) ? BodyMarkup::Markup
                                                                                   : BodyMarkup::Plain;
    }
    // A server that is there but does not know the question answers with this error; any other
    // means nobody owns the name, nobody answered in time or the bus is gone.
    if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
        return BodyMarkup::Markup;
    *reason = reasonOf(reply);
    return BodyMarkup::NoServer;
}

// Only these three characters start markup in a notification body; quotes matter only inside a
// tag, and escaping them would show "&apos;" on servers with a partial entity table.
QString escapedBody(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == '&')
            escaped += QStringLiteral("&amp;");
        else if (c == '<')
            escaped += QStringLiteral("&lt;");
        else if (c == '>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

uint DesktopNotifications::notify(const Notice& notice) {
    const QDeadlineTimer deadline(replyTimeoutMs);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        traceNotShown(QStringLiteral("no session bus"));
        return 0;
    }

    QString reason;
    const BodyMarkup markup = askBodyMarkup(bus, deadline, &reason);
    if (markup == BodyMarkup::NoServer) {
        traceNotShown("no notification server answered: " + reason);
        return 0;
    }
    const QString body = markup == BodyMarkup::Markup ? escapedBody(notice.body) : notice.body;

    const QDBusMessage reply = callServer(bus, QStringLiteral("Notify"),
                                          {notice.appName, notice.replacesId, notice.appIcon, notice.summary,
                                           body, QStringList(), QVariantMap(), notice.expireTimeout},
                                          deadline);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        traceNotShown(reasonOf(reply));
        return 0;
    }
    const QVariant id = reply.arguments().value(0);
    if (id.metaType() != QMetaType::fromType<uint>()) {
        traceNotShown(QStringLiteral("the server's reply holds no id"));
        return 0;
    }
    return id.toUInt();
}
