/*
 * Passes the run's state between threads as whole copies made under one lock.
 */
#include "WalkStateSnapshot.h"

void WalkStateSnapshot::publish(const FileListWalk::RunState& state) {
    std::lock_guard<std::mutex> guard(mLock);
    mState = state;
}

FileListWalk::RunState WalkStateSnapshot::read(bool withQuota) const {
    FileListWalk::RunState state;
    {
        std::lock_guard<std::mutex> guard(mLock);
        state = mState;
    }
    // Masks the local copy only, so the published flag stays for other readers.
    state.quotaExceeded = withQuota && state.quotaExceeded;
    return state;
}
