#include "IdleTime.h"

#include "ConsoleUser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <ctime>

namespace {

// A slow logind holds up no one here, so its answer is awaited longer than a blocking caller would.
constexpr int kAnswerTimeoutMs = 10000;

// Sends the request; done gets the reply on the context's thread, unless the context went first.
void sendToLogind(const QDBusConnection& bus, const QDBusMessage& request, QObject* context,
                  std::function<void(const QDBusMessage&)> done) {
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(request, kAnswerTimeoutMs), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* ended) {
                         ended->deleteLater();
                         done(ended->reply());
                     });
}

qint64 microsecondsNow(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

qint64 wholeSecondsSince(qint64 sinceMicroseconds, clockid_t clock) {
    const qint64 elapsed = microsecondsNow(clock) - sinceMicroseconds;
    return elapsed > 0 ? elapsed / 1000000 : 0;
}

} // namespace

qint64 IdleTime::secondsSinceLastInput() {
    return idleSecondsOf(ConsoleUser::sessionProperties());
}

void IdleTime::askSecondsSinceLastInput(QObject* context, Answer answer) {
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        answer(idleSecondsOf(ConsoleUser::sessionProperties()));
        return;
    }
    sendToLogind(bus, ConsoleUser::activeSessionRequest(), context,
                 [bus, context, answer](const QDBusMessage& reply) {
                     const QString sessionPath = ConsoleUser::activeSessionPathIn(reply);
                     if (sessionPath.isEmpty()) {
                         answer(0);
                         return;
                     }
                     sendToLogind(bus, ConsoleUser::sessionPropertiesRequest(sessionPath), context,
                                  [answer](const QDBusMessage& properties) {
                                      answer(idleSecondsOf(ConsoleUser::sessionPropertiesIn(properties)));
                                  });
                 });
}

qint64 IdleTime::idleSecondsOf(const QVariantMap& session) {
    if (!session.value("IdleHint").toBool())
        return 0;
    // The monotonic stamp is immune to changes of the wall clock; the wall-clock one is there
    // for a logind that does not give the other.
    const qint64 sinceMonotonic = session.value("IdleSinceHintMonotonic").toLongLong();
    if (sinceMonotonic > 0)
        return wholeSecondsSince(sinceMonotonic, CLOCK_MONOTONIC);
    const qint64 sinceRealtime = session.value("IdleSinceHint").toLongLong();
    if (sinceRealtime > 0)
        return wholeSecondsSince(sinceRealtime, CLOCK_REALTIME);
    return 0;
}
