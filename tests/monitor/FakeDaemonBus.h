/*
 * Takes D-Bus messages sent to its path, answers two commands of one interface and keeps a counter
 * for each.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

// The daemon's bus object as the monitor reaches it: it counts the commands it receives.
class FakeDaemonBus : public QDBusVirtualObject {
public:
    int cancels = 0;
    int progressRequests = 0;

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the message was not handled; no counter moves.
        if (message.interface() != QLatin1String("org.norvane.Daemon"))
            return false;
        if (message.member() == QLatin1String("CancelBackup"))
            ++cancels;
        else if (message.member() == QLatin1String("ShowProgress"))
            ++progressRequests;
        else
            return false;
        // Returning true sends nothing by itself, so a caller waiting for an answer needs this
        // empty reply.
        connection.send(message.createReply());
        return true;
    }
};
