/*
 * Plays logind on a test's bus from a worker thread. Each message enters handleMessage(), which
 * passes property requests to answerProperties() and records, refuses or answers the manager's
 * calls itself. The test's thread sets the behaviour and reads the records through the other
 * methods, with mLock guarding what both threads touch. FakeLogindService owns the thread and does
 * its connection work there through blocking calls, so each step is finished when the call
 * returns.
 */
#include "FakeLogind.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QString loginRoot = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString seat0 = QStringLiteral("/org/freedesktop/login1/seat/seat0");
const QString connectionName = QStringLiteral("fake-logind");

// Gives the text that follows the member name in calls(): a PowerOff with the argument true is
// recorded as "PowerOff(true)". An argument that has no text form leaves an empty place between
// the commas.
QString describe(const QVariantList& arguments) {
    QStringList texts;
    for (const QVariant& argument : arguments)
        texts.append(argument.toString());
    return "(" + texts.join(",") + ")";
}

} // namespace

bool Inhibitor::releasedWithin(int timeoutMs) const {
    pollfd entry{readEnd, POLLIN, 0};
    // The poll also wakes when the last write end closes, and the read then returns 0 for end of
    // file. A byte written by the holder would make the read return 1, which does not count as a
    // release.
    if (::poll(&entry, 1, timeoutMs) <= 0)
        return false;
    char byte = 0;
    return ::read(readEnd, &byte, 1) == 0;
}

FakeLogind::~FakeLogind() {
    // The lists from inhibitors() carry the same descriptor numbers, not duplicates, so an
    // Inhibitor must not be used once the fake is gone.
    for (const Inhibitor& inhibitor : mInhibitors)
        ::close(inhibitor.readEnd);
}

void FakeLogind::refuse(bool refusing) {
    QMutexLocker locker(&mLock);
    mRefusing = refusing;
}

QList<Inhibitor> FakeLogind::inhibitors() const {
    QMutexLocker locker(&mLock);
    return mInhibitors;
}

QList<Inhibitor> FakeLogind::inhibitors(const QString& mode) const {
    QList<Inhibitor> found;
    // Goes through the overload that locks and copies. The mutex is not recursive, so holding it
    // here as well would deadlock.
    for (const Inhibitor& inhibitor : inhibitors())
        if (inhibitor.mode() == mode)
            found.append(inhibitor);
    return found;
}

QStringList FakeLogind::calls() const {
    QMutexLocker locker(&mLock);
    return mCalls;
}

void FakeLogind::setActiveSession(const QString& path, const QVariantMap& properties) {
    QMutexLocker locker(&mLock);
    mSessionPath = path;
    mSession = properties;
}

void FakeLogind::setAnswerDelay(std::chrono::milliseconds delay) {
    QMutexLocker locker(&mLock);
    mAnswerDelay = delay;
}

bool FakeLogind::answerProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    QMutexLocker locker(&mLock);
    QDBusMessage reply;
    if (message.path() == seat0 && message.member() == "Get") {
        QDBusArgument session;
        session.beginStructure();
        // The seat's answer is a pair of session id and object path. An object path cannot be
        // empty, so "/" stands for no active session.
        session << QStringLiteral("2") << QDBusObjectPath(mSessionPath.isEmpty() ? "/" : mSessionPath);
        session.endStructure();
        reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(session))));
    } else if (!mSessionPath.isEmpty() && message.path() == mSessionPath && message.member() == "GetAll") {
        reply = message.createReply(QVariant::fromValue(mSession));
    } else {
        reply = message.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "no object");
    }
    // The count goes up on receipt and the reply waits in a timer on this object's thread, so
    // handling returns at once and further requests can arrive during the delay. The delay is read
    // now: changing it later does not move replies already waiting.
    mAnswersPending.ref();
    // Counted down before the reply leaves, so a caller that has the answer never sees it pending.
    QTimer::singleShot(mAnswerDelay, this, [this, connection, reply] {
        mAnswersPending.deref();
        QDBusConnection(connection).send(reply);
    });
    return true;
}

bool FakeLogind::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.interface() == propertiesInterface)
        return answerProperties(message, connection);
    // False tells Qt D-Bus that the message was not handled, and it then sends the caller an error
    // itself.
    if (message.interface() != managerInterface || message.path() != loginRoot)
        return false;
    QMutexLocker locker(&mLock);
    // Recorded before the refusal is decided, so calls() shows refused calls too.
    mCalls.append(message.member() + describe(message.arguments()));
    if (mRefusing) {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "refused"));
        return true;
    }
    if (message.member() == "Inhibit") {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        // QDBusUnixFileDescriptor duplicates the descriptor, so our own copy is closed straight
        // away. If it stayed open, the pipe would never reach end of file and releasedWithin()
        // could not see the caller let go.
        const QDBusUnixFileDescriptor writeEnd(ends[1]);
        ::close(ends[1]);
        mInhibitors.append({message.arguments(), ends[0]});
        connection.send(message.createReply(QVariant::fromValue(writeEnd)));
    } else {
        connection.send(message.createReply());
    }
    return true;
}

FakeLogindService::FakeLogindService(const QString& busAddress) {
    // The thread must be running before the first onThread(), which waits for the thread's event
    // loop to do the work.
    mThread.start();
    mLogind->moveToThread(&mThread);
    onThread([this, busAddress] {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName);
        // SubPath brings messages for the paths below the root, such as seat0 and the session, to
        // the same object.
        mRegistered = bus.registerVirtualObject(loginRoot, mLogind.get(), QDBusConnection::SubPath) &&
                      bus.registerService("org.freedesktop.login1");
    });
}

FakeLogindService::~FakeLogindService() {
    // Disconnecting needs the event loop, so it comes before quit(). After wait() no handler can
    // be running when the members are destroyed.
    onThread([] { QDBusConnection::disconnectFromBus(connectionName); });
    mThread.quit();
    mThread.wait();
}

void FakeLogindService::sendPrepareForSleep(bool sleeping) {
    onThread([sleeping] {
        QDBusMessage signal = QDBusMessage::createSignal(loginRoot, managerInterface, "PrepareForSleep");
        signal << sleeping;
        QDBusConnection(connectionName).send(signal);
    });
}

void FakeLogindService::onThread(const std::function<void()>& work) {
    // Must not be called from the worker thread itself: a blocking queued call to one's own thread
    // deadlocks.
    QMetaObject::invokeMethod(mLogind.get(), work, Qt::BlockingQueuedConnection);
}
