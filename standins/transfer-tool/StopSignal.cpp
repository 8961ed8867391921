/*
 * Keeps one process-wide flag that the signal handler sets and the rest of the tool polls. Nothing
 * clears it, so a stop stays in force for the remainder of the run.
 */
#include "StopSignal.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> stopReceived{false};
constexpr unsigned long kPollMs = 50;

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
    // With SIGPIPE ignored, writing to a pipe whose reader has gone returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopSignal::received() {
    return stopReceived.load();
}

bool StopSignal::waitFor(long long milliseconds) {
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < milliseconds) {
        if (received())
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}
