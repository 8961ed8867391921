#pragma once

#include <QString>
#include <QVariantMap>

class QDBusMessage;

// The user at the console: the user of logind's active session on seat0 (a greeter session
// counts as nobody). NORVANE_CONSOLE_USER, when set, overrides logind; set and empty means
// nobody is at the console.
class ConsoleUser {
public:
    // The user name; empty when nobody is at the console or logind cannot be asked.
    static QString name();
    // The properties of logind's active session on seat0 (org.freedesktop.login1.Session:
    // "Name", "Class", "IdleHint", ...), whatever its class and regardless of the override;
    // empty when no session is active or logind cannot be asked. Never waits long for the bus.
    static QVariantMap sessionProperties();

    // The two requests behind sessionProperties(), for a caller that sends them without waiting
    // (a window's thread): first the seat's active session, then that session's properties.
    static QDBusMessage activeSessionRequest();
    // The session's object path in the answer; empty when none is active or the answer is none.
    static QString activeSessionPathIn(const QDBusMessage& reply);
    static QDBusMessage sessionPropertiesRequest(const QString& sessionPath);
    static QVariantMap sessionPropertiesIn(const QDBusMessage& reply);
};
