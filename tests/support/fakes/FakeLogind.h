#pragma once

#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

// logind's Manager object as far as power events go, and the properties of seat0 and its active
// session as far as the console user and the idle check go, on a test's private system bus (see
// PrivateBus): nothing a test asks of it can reach the real machine.

// One inhibitor handed out by the fake: it keeps the read end of a pipe whose write end went
// to the caller, so the lock is held until every copy of the write end is closed.
struct Inhibitor {
    QVariantList arguments;
    int readEnd = -1;

    QString mode() const { return arguments.value(3).toString(); }
    // Waits up to the timeout for the holder to let go.
    bool releasedWithin(int timeoutMs) const;
};

// Inhibit, PowerOff and Suspend are recorded (and answered, or refused when the test says so),
// and PrepareForSleep is sent on request. It runs on a thread of its own, because the code under
// test blocks the main thread while it waits for an answer.
class FakeLogind : public QDBusVirtualObject {
public:
    ~FakeLogind() override;

    void refuse(bool refusing);
    QList<Inhibitor> inhibitors() const;
    QList<Inhibitor> inhibitors(const QString& mode) const;
    QStringList calls() const;
    // The session active on seat0 and the properties its object answers with.
    void setActiveSession(const QString& path, const QVariantMap& properties);
    // Every property request is answered this late, as by a logind that is slow.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Property requests received and not yet answered.
    int answersPending() const { return mAnswersPending.loadAcquire(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    bool answerProperties(const QDBusMessage& message, const QDBusConnection& connection);

    mutable QMutex mLock;
    bool mRefusing = false;
    QString mSessionPath;
    QVariantMap mSession;
    std::chrono::milliseconds mAnswerDelay{0};
    QAtomicInt mAnswersPending;
    QList<Inhibitor> mInhibitors;
    QStringList mCalls;
};

// The fake registered as "org.freedesktop.login1" on the bus at the address.
class FakeLogindService {
public:
    explicit FakeLogindService(const QString& busAddress);
    ~FakeLogindService();

    bool registered() const { return mRegistered; }
    FakeLogind& logind() { return *mLogind; }

    void sendPrepareForSleep(bool sleeping);

private:
    void onThread(const std::function<void()>& work);

    QThread mThread;
    std::unique_ptr<FakeLogind> mLogind = std::make_unique<FakeLogind>();
    bool mRegistered = false;
};
