#pragma once

#include "NVCommandExcecuter.h"
#include "RemoteListingJob.h"
#include "SynchronousWrapper.h"

#include <atomic>

// What a listing's worker shares with its job: the request and the tool runner, which the job's
// thread may stop, and the cancel flag, set before anything is stopped.
struct RemoteListingJob::State {
    std::atomic<bool> cancelled{false};
    SynchronousWrapper wrapper;
    NVCommandExcecuter command;

    void stop() {
        wrapper.stop();
        command.stopProcess();
    }
};

// The Orka tool's listing of the path, on the calling (worker) thread.
RemoteListingJob::Result orkaListing(const RemoteAccount& account, const QString& path,
                                     RemoteListingJob::State& state);
// One trace line per name a listing left out.
void traceRefusedNames(const QStringList& names);
// The root's snapshot folders first, then the computers' folders; inside a snapshot the
// computers' folders first.
void orderForFolder(QVariantList* entries, const QString& folder);
