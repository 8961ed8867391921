#pragma once

#include "NVCommandExcecuter.h"
#include "SynchronousWrapper.h"

#include <atomic>

// What a remote job's worker shares with its job: the request and the tool runner, which the
// job's thread may stop, and the cancel flag, set before anything is stopped.
struct RemoteWorkerState {
    std::atomic<bool> cancelled{false};
    SynchronousWrapper wrapper;
    NVCommandExcecuter command;

    void stop() {
        wrapper.stop();
        command.stopProcess();
    }
};
