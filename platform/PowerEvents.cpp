#include "PowerEvents.h"

#include "TraceSink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// logind answers at once; a bus that does not must not hold the daemon up, least of all while
// the machine waits to sleep.
constexpr int replyTimeoutMs = 2000;

QString replyError(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// The name logind shows for our inhibitors ("systemd-inhibit --list").
QString inhibitorOwner() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("backup daemon") : name;
}

itimerspec absoluteTime(const QDateTime& when) {
    itimerspec value{};
    const qint64 ms = when.toMSecsSinceEpoch();
    if (ms <= 0) {
        // Zero would disarm the timer: a time at or before the epoch wakes at once instead.
        value.it_value.tv_nsec = 1;
        return value;
    }
    value.it_value.tv_sec = time_t(ms / 1000);
    value.it_value.tv_nsec = long(ms % 1000) * 1000000;
    return value;
}

} // namespace

PowerEvents::PowerEvents(QObject* parent) : QObject(parent) {}

PowerEvents::~PowerEvents() {
    if (mWakeTimer >= 0)
        ::close(mWakeTimer);
}

bool PowerEvents::start() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        TraceSink::trace("PowerEvents: no system bus (" + bus.lastError().message() +
                         "); sleep and wake are not seen");
        return false;
    }
    if (!(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        TraceSink::trace("PowerEvents: the system bus cannot pass file descriptors; sleep is not delayed");
        return false;
    }
    if (!bus.connect(logindService, managerPath, managerInterface, "PrepareForSleep", this,
                     SLOT(prepareForSleep(bool)))) {
        TraceSink::trace("PowerEvents: cannot subscribe to PrepareForSleep (" + bus.lastError().message() +
                         ")");
        return false;
    }
    if (!mDelayInhibitor.isValid())
        mDelayInhibitor = inhibit("delay", "Sets the wake time for the next scheduled backup");
    return mDelayInhibitor.isValid();
}

void PowerEvents::prepareForSleep(bool sleeping) {
    if (sleeping) {
        // The handlers run synchronously here; only then may the machine go to sleep.
        emit willSleep();
        mDelayInhibitor = QDBusUnixFileDescriptor();
        return;
    }
    if (!mDelayInhibitor.isValid())
        mDelayInhibitor = inhibit("delay", "Sets the wake time for the next scheduled backup");
    emit didWake();
}

bool PowerEvents::beginRun() {
    ++mRunsInProgress;
    if (!mBlockInhibitor.isValid())
        mBlockInhibitor = inhibit("block", "A backup is running");
    return mBlockInhibitor.isValid();
}

void PowerEvents::endRun() {
    if (mRunsInProgress == 0)
        return;
    if (--mRunsInProgress == 0)
        mBlockInhibitor = QDBusUnixFileDescriptor();
}

bool PowerEvents::isBlockingSleep() const {
    return mBlockInhibitor.isValid();
}

bool PowerEvents::powerOff() {
    return callManager("PowerOff", {false});
}

bool PowerEvents::suspend() {
    return callManager("Suspend", {false});
}

QDBusUnixFileDescriptor PowerEvents::inhibit(const QString& mode, const QString& why) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, managerPath, managerInterface, "Inhibit");
    call.setArguments({QStringLiteral("sleep"), inhibitorOwner(), why, mode});
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, replyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        if (descriptor.isValid())
            return descriptor;
        TraceSink::trace("PowerEvents: logind's " + mode + " inhibitor came without a file descriptor");
        return {};
    }
    TraceSink::trace("PowerEvents: logind refused a " + mode + " inhibitor (" + replyError(reply) + ")");
    return {};
}

bool PowerEvents::callManager(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, managerPath, managerInterface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, replyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    TraceSink::trace("PowerEvents: logind refused " + method + " (" + replyError(reply) + ")");
    return false;
}

bool PowerEvents::openWakeTimer() {
    if (mWakeTimer >= 0)
        return true;
    mWakeTimer = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (mWakeTimer >= 0)
        return true;
    const int error = errno;
    if (!mWakeUnavailableSaid) {
        mWakeUnavailableSaid = true;
        const QString reason = error == EPERM ? QStringLiteral("the daemon does not hold CAP_WAKE_ALARM")
                                              : QString::fromLocal8Bit(std::strerror(error));
        TraceSink::trace("PowerEvents: waking the machine for a job is not available (" + reason + ")");
    }
    return false;
}

bool PowerEvents::scheduleWake(const QDateTime& when) {
    if (!when.isValid() || !openWakeTimer())
        return false;
    const itimerspec value = absoluteTime(when);
    if (::timerfd_settime(mWakeTimer, TFD_TIMER_ABSTIME, &value, nullptr) == 0) {
        mArmedFor = when.toUTC();
        return true;
    }
    TraceSink::trace("PowerEvents: cannot arm the wake timer (" +
                     QString::fromLocal8Bit(std::strerror(errno)) + ")");
    return false;
}

void PowerEvents::cancelWake() {
    if (mWakeTimer < 0)
        return;
    const itimerspec disarmed{};
    ::timerfd_settime(mWakeTimer, 0, &disarmed, nullptr);
    mArmedFor = QDateTime();
}

QDateTime PowerEvents::scheduledWake() const {
    return mArmedFor.isValid() && mArmedFor > QDateTime::currentDateTimeUtc() ? mArmedFor : QDateTime();
}
