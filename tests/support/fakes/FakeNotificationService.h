#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

// How the fake server answers GetCapabilities, and whether it answers at all.
enum class ServerKind { ReadsBodyMarkup, PlainTextOnly, KnowsNoCapabilities, NeverAnswers };

// A desktop notification server that records every call. It runs on a thread of its own, because
// code under test may block its main thread while it waits for the answer.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    explicit FakeNotificationServer(ServerKind kind) : mKind(kind) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

    QList<QDBusMessage> calls(const QString& member) const;

private:
    const ServerKind mKind;
    mutable QMutex mLock;
    QList<QDBusMessage> mCalls;
    uint mLastId = 41;
};

// The server, owning "org.freedesktop.Notifications" on the bus at the given address.
class FakeNotificationService {
public:
    FakeNotificationService(const QString& busAddress, ServerKind kind);
    ~FakeNotificationService();

    bool registered() const { return mRegistered; }
    FakeNotificationServer& server() { return *mServer; }

private:
    QThread mThread;
    std::unique_ptr<FakeNotificationServer> mServer;
    bool mRegistered = false;
};
