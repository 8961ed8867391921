#include "StopSignal.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> stopReceived{false};

extern "C" void noteStop(int) {
    stopReceived.store(true);
}

} // namespace

void StopSignal::install() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopSignal::received() {
    return stopReceived.load();
}
