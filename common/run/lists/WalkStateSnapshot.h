#pragma once

#include "FileListWalk.h"

#include <mutex>

// The run's state as the walk reads it, published by the thread that owns the run whenever it
// may have changed: the walk reads the last one published and never waits for the owner's
// thread, which may be busy or blocked for as long as it likes.
class WalkStateSnapshot {
public:
    void publish(const FileListWalk::RunState& state);
    // The quota counts only where the walk asks for it.
    FileListWalk::RunState read(bool withQuota) const;

private:
    mutable std::mutex mLock;
    FileListWalk::RunState mState;
};
