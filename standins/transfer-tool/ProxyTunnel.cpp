/*
 * Checks that a service can be reached through a web proxy by connecting, asking for a tunnel and
 * exchanging greetings with the service behind it. reach() runs these three steps in order over
 * one non-blocking socket, and the first failure ends the sequence. The steps share one deadline
 * and one receive buffer, so bytes that arrive early for the next step are kept. All waiting on
 * the socket goes through waitFor(), which also notices a stop request. The connection is closed
 * when reach() returns, whatever the result.
 */
#include "ProxyTunnel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// The longest single poll, and so the longest time a stop request goes unnoticed during a wait.
constexpr int kWaitSliceMs = 100;
// Bounds the buffer when a peer keeps sending without ever ending its answer or greeting line.
constexpr qsizetype kLongestAnswer = 16 * 1024;

// The client's side of the service's greeting: its protocol version, then a module list, which
// the service answers and closes with "@RSYNCD: EXIT".
const QByteArray kClientGreeting = QByteArrayLiteral("@RSYNCD: 30.0\n#list\n");

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number)) + " (" + QString::number(number) + ")";
}

// Owns a socket and closes it on scope exit, so early returns and loop continues need no cleanup
// of their own. Copying is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }
    // Gives up ownership: the destructor then sees -1 and leaves the socket open for the caller.
    int release() { return std::exchange(mFd, -1); }

private:
    int mFd;
};

} // namespace

ProxyTunnel::ProxyTunnel(const ToolVariant& variant, const ToolProxy& proxy, int timeoutSeconds,
                         std::function<bool()> stopRequested)
    : mVariant(variant), mProxy(proxy), mTimeoutSeconds(timeoutSeconds),
      mStopRequested(std::move(stopRequested)) {}

std::optional<ToolFailure> ProxyTunnel::reach(const QString& host, quint16 port) {
    // Set once for the whole attempt, so time spent connecting is no longer there for the proxy's
    // answer or the greeting. Clearing the buffer as well lets reach() be called again.
    mDeadline = QDeadlineTimer(qint64(mTimeoutSeconds) * 1000);
    mReceived.clear();
    int fd = -1;
    if (std::optional<ToolFailure> failed = connectToProxy(&fd))
        return failed;
    // From here on the socket is closed on each return path; connectToProxy() hands over an open
    // one only on success.
    const Descriptor connection(fd);
    if (std::optional<ToolFailure> failed = askForTunnel(fd, host, port))
        return failed;
    return readGreeting(fd);
}

QString ProxyTunnel::proxyName() const {
    return mProxy.host() + ":" + QString::number(mProxy.port());
}

ToolFailure ProxyTunnel::failure(int code, const QString& line) const {
    return ToolFailure::withTail(mVariant, code, {mVariant.selfName() + ": " + line});
}

// A stop ends the run the way a cancel does; a wait that reached the time-out says so in the words
// the system classifies a time-out by.
ToolFailure ProxyTunnel::waitFailure(Wait wait, int timedOutCode, const QString& timedOutLine) const {
    if (wait == Wait::Stopped)
        return ToolFailure::withTail(mVariant, 20, {});
    return failure(timedOutCode, timedOutLine + ": Operation timed out (" + QString::number(ETIMEDOUT) + ")");
}

// Polls in slices until the descriptor is ready, the deadline passes or a stop is requested. With
// 250 ms left and nothing arriving, it polls for 100, 100 and about 50 ms. The stop request is
// asked first, so it wins over an expired deadline. An interrupted poll just starts the next
// round.
ProxyTunnel::Wait ProxyTunnel::waitFor(int descriptor, short events) {
    for (;;) {
        if (mStopRequested && mStopRequested())
            return Wait::Stopped;
        const qint64 left = mDeadline.remainingTime();
        if (left == 0)
            return Wait::TimedOut;
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left, kWaitSliceMs)));
        // An error shows in the call that follows.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return Wait::Ready;
    }
}

// Tries the proxy's addresses in the order the resolver gave them and stores the first connected
// socket in *descriptor. A refused address moves on to the next one, but a time-out or stop ends
// the search, since the deadline covers all addresses together. *descriptor must come in as -1,
// because the check after the loop reads it to see whether any address worked.
std::optional<ToolFailure> ProxyTunnel::connectToProxy(int* descriptor) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const QByteArray host = mProxy.host().toUtf8();
    const QByteArray port = QByteArray::number(mProxy.port());
    if (const int status = ::getaddrinfo(host.constData(), port.constData(), &hints, &addresses); status != 0)
        return failure(10, "getaddrinfo: " + mProxy.host() + " " + port + ": " + ::gai_strerror(status));
    // Reported only if no address leaves an error of its own; otherwise the last failure is the
    // one shown.
    int lastError = ECONNREFUSED;
    std::optional<ToolFailure> result;
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        Descriptor fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                               address->ai_protocol));
        if (fd.get() < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) != 0) {
            // A non-blocking connect normally answers EINPROGRESS, meaning that the attempt goes
            // on in the background.
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            const Wait wait = waitFor(fd.get(), POLLOUT);
            if (wait != Wait::Ready) {
                result = waitFailure(wait, 10, "failed to connect to proxy " + proxyName());
                break;
            }
            // Writability only says that the attempt is over; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t size = sizeof(error);
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                lastError = error;
                continue;
            }
        }
        *descriptor = fd.release();
        break;
    }
    ::freeaddrinfo(addresses);
    if (!result && *descriptor < 0)
        result = failure(10, "failed to connect to proxy " + proxyName() + ": " + systemError(lastError));
    return result;
}

// Sends the CONNECT request and reads up to the blank line that ends the proxy's header. Only a
// 2xx status opens the tunnel: "HTTP/1.1 200 OK" passes, "HTTP/1.1 407 ..." is reported with its
// status line.
std::optional<ToolFailure> ProxyTunnel::askForTunnel(int descriptor, const QString& host, quint16 port) {
    QByteArray request = "CONNECT " + host.toUtf8() + ":" + QByteArray::number(port) + " HTTP/1.0\r\n";
    if (mProxy.authenticates())
        request += "Proxy-Authorization: Basic " +
                   (mProxy.userName() + ":" + mProxy.password()).toUtf8().toBase64() + "\r\n";
    request += "\r\n";
    Wait wait = Wait::Ready;
    // sendAll() leaves wait at Ready when the socket itself failed; any other value means that
    // waiting for it ended in a time-out or a stop.
    if (!sendAll(descriptor, request, &wait))
        return wait == Wait::Ready ? failure(10, "failed to write to proxy " + proxyName())
                                   : waitFailure(wait, 10, "failed to connect to proxy " + proxyName());
    qsizetype end = -1;
    while ((end = mReceived.indexOf("\r\n\r\n")) < 0) {
        if (mReceived.size() > kLongestAnswer)
            return failure(10, "bad response from proxy -- the answer has no end");
        wait = waitFor(descriptor, POLLIN);
        if (wait != Wait::Ready)
            return waitFailure(wait, 10, "failed to connect to proxy " + proxyName());
        if (!receive(descriptor)) {
            const QByteArray statusLine = mReceived.left(mReceived.indexOf('\r'));
            return failure(10, "bad response from proxy -- " +
                                   (statusLine.isEmpty() ? QStringLiteral("the proxy closed the connection")
                                                         : QString::fromLatin1(statusLine)));
        }
    }
    const QByteArray statusLine = mReceived.left(mReceived.indexOf("\r\n"));
    // Removes the header and its four-byte end mark only. What follows already comes from the
    // service, whose greeting can arrive in the same read, and readGreeting() continues from
    // there.
    mReceived.remove(0, end + 4);
    const QList<QByteArray> words = statusLine.simplified().split(' ');
    if (words.size() < 2 || !words.at(0).startsWith("HTTP/") || !words.at(1).startsWith('2'))
        return failure(10, "bad response from proxy -- " + QString::fromLatin1(statusLine));
    return std::nullopt;
}

// Waits for the service's first line, answers it, then reads until the service says EXIT or the
// connection ends. Later lines are dropped, as only their end matters.
std::optional<ToolFailure> ProxyTunnel::readGreeting(int descriptor) {
    const QString noGreeting = QStringLiteral("did not see server greeting");
    std::optional<QByteArray> greeting;
    // The buffer is looked at before waiting, because a greeting read along with the proxy's
    // answer would not wake the poll again.
    while (!(greeting = takeLine())) {
        const Wait wait = waitFor(descriptor, POLLIN);
        if (wait != Wait::Ready)
            return waitFailure(wait, 5, noGreeting);
        if (!receive(descriptor) || mReceived.size() > kLongestAnswer)
            return failure(5, noGreeting);
    }
    if (!greeting->startsWith("@RSYNCD: "))
        return failure(5, noGreeting);
    Wait wait = Wait::Ready;
    if (!sendAll(descriptor, kClientGreeting, &wait))
        return wait == Wait::Ready ? failure(5, noGreeting) : waitFailure(wait, 5, noGreeting);
    for (;;) {
        // Uses up all complete lines before the next wait; a partial one stays in the buffer until
        // its rest arrives.
        while (std::optional<QByteArray> line = takeLine()) {
            if (line->startsWith("@RSYNCD: EXIT"))
                return std::nullopt;
        }
        wait = waitFor(descriptor, POLLIN);
        if (wait != Wait::Ready)
            return waitFailure(wait, 5, noGreeting);
        // The service may close the connection after its list instead of saying EXIT.
        if (!receive(descriptor))
            return std::nullopt;
    }
}

// Makes one successful read of at most 4096 bytes. True can also mean that nothing was there yet,
// so callers check the buffer again and go back to waitFor().
bool ProxyTunnel::receive(int descriptor) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(descriptor, buffer, sizeof(buffer), 0);
        if (got > 0) {
            mReceived.append(buffer, got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing more yet: the poll was woken for nothing.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Loops because send() may take only part of the bytes. *wait is written only when a wait was
// needed, so callers set it to Ready beforehand to tell a socket error from a failed wait.
bool ProxyTunnel::sendAll(int descriptor, const QByteArray& bytes, Wait* wait) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t done =
            ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (done > 0) {
            sent += done;
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        *wait = waitFor(descriptor, POLLOUT);
        if (*wait != Wait::Ready)
            return false;
    }
    return true;
}

// Only the "\n" is cut off, so a "\r" before it stays in the line. From "ab\ncd" it returns "ab"
// and leaves "cd".
std::optional<QByteArray> ProxyTunnel::takeLine() {
    const qsizetype end = mReceived.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = mReceived.left(end);
    mReceived.remove(0, end + 1);
    return line;
}
