#include "LoopbackPort.h"
#include "LoopbackAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A socket of this process listening on a loopback address; -1 when it could not.
int listenOn(int family, quint16 port) {
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_storage address{};
    const socklen_t length = loopbackAddress(family, port, &address);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(descriptor, 1) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Another process listening on a loopback address of the port until it is ended.
class OtherListener {
public:
    OtherListener(int family, quint16 port) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ready[0]);
            const char listening = listenOn(family, port) >= 0 ? '1' : '0';
            (void)!::write(ready[1], &listening, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char listening = '0';
        mListening = mPid > 0 && ::read(ready[0], &listening, 1) == 1 && listening == '1';
        ::close(ready[0]);
    }
    ~OtherListener() {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    bool listening() const { return mListening; }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
    bool mListening = false;
};

} // namespace

TEST(LoopbackPort, APortIsOursOnlyWhileOurProcessAloneListensThere) {
    const quint16 port = LoopbackPort::drawFree();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(LoopbackPort::isFree(port));
    EXPECT_FALSE(LoopbackPort::isHeldOnlyBy(port, ::getpid())) << "nobody listens yet";

    const int ours = listenOn(AF_INET, port);
    ASSERT_GE(ours, 0);
    EXPECT_FALSE(LoopbackPort::isFree(port));
    EXPECT_TRUE(LoopbackPort::isHeldOnlyBy(port, ::getpid()));
    ::close(ours);
    EXPECT_FALSE(LoopbackPort::isHeldOnlyBy(port, ::getpid()));
    EXPECT_TRUE(LoopbackPort::isFree(port));
}

// "localhost" may take the transfer tool to the IPv6 loopback first: a port another process
// listens on there is not ours, even while we hold it on 127.0.0.1.
TEST(LoopbackPort, AnotherListenerOnTheIpv6LoopbackMakesThePortNotOurs) {
    const quint16 port = LoopbackPort::drawFree();
    ASSERT_NE(port, 0);
    // The other process first, so that it does not inherit our socket.
    OtherListener other(AF_INET6, port);
    if (!other.listening())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    EXPECT_FALSE(LoopbackPort::isFree(port));
    const int ours = listenOn(AF_INET, port);
    ASSERT_GE(ours, 0);
    EXPECT_FALSE(LoopbackPort::isHeldOnlyBy(port, ::getpid()));
    EXPECT_FALSE(LoopbackPort::isHeldOnlyBy(port, other.pid())) << "it does not hold 127.0.0.1";
    ::close(ours);
}

TEST(LoopbackPort, APortAnotherProcessListensOnIsNeitherFreeNorOurs) {
    const quint16 port = LoopbackPort::drawFree();
    ASSERT_NE(port, 0);
    OtherListener other(AF_INET, port);
    ASSERT_TRUE(other.listening());
    EXPECT_FALSE(LoopbackPort::isFree(port));
    EXPECT_FALSE(LoopbackPort::isHeldOnlyBy(port, ::getpid()));
    EXPECT_TRUE(LoopbackPort::isHeldOnlyBy(port, other.pid()));
    const quint16 drawn = LoopbackPort::drawFree();
    EXPECT_NE(drawn, port);
    EXPECT_TRUE(LoopbackPort::isFree(drawn));
}
