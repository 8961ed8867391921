#pragma once

#include <QtGlobal>

// A loopback port that takes connections and never says a word: a proxy or server that hangs.
// The socket listens but never accepts, so the kernel completes each caller's connection and
// holds what the caller sends; no event loop is needed. The destructor closes the port, which
// resets the callers' connections.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return mPort; }
    // A caller's connection waits to be taken.
    bool called() const;

private:
    int mFd = -1;
    quint16 mPort = 0;
};

// A loopback port nothing listens on: a proxy that refuses every connection.
quint16 refusingLoopbackPort();
