#pragma once

#include <atomic>

// The state one run keeps, in three parts cleared at different points of the run; each part is
// cleared whole, so that no field of it is left over from the run before.

// The run's file counts for its report: cleared when a scheduled job is dispatched.
struct RunCounts {
    int mSuccessCount = 0;
    int mFailureCount = 0;
    int mTotalFileCount = 0;
    int mFileInSyncCount = 0;
};

// Once-per-run guards of the run's end, cleared when the run is set up and again when its
// engines are made: the clean-up's entry and its end (nothing is reported after it), the early
// close, the cancel and cut-off outcomes, the encryption-failure stop and the end of a run whose
// transfer tool could not be started.
struct RunEndGuards {
    bool mCleanupCalledOnce = false;
    bool isCleanUpCalledOnce = false;
    bool mIsProgressClosedFlag = false;
    bool firstTimeCancel = true;
    bool firstTimeCutOFF = true;
    bool encFailCalledOnce = false;
    bool mOperationStopedMidle = false;
    bool isBothEnginesStoped = false;
    bool isUpdatedLogFileTransferDetails = false;
    // An engine's tool could not be started, or the run cannot go on (its secure connection
    // failed and stays on): no engine of the run starts again, and the run ends as a failure once
    // (the second flag).
    bool mEngineStartFailed = false;
    bool failedStartEndTaken = false;
};

// The engines' retry state: cleared by every ending of a run and by the file-list writer's stop.
struct RunRetries {
    // The engine ended on an error worth a retry; read and cleared by the engine end.
    bool mEngineOneRetryFlag = false;
    bool mEngineTwoRetryFlag = false;
    int mRetryCountEngine1 = 0;
    int mRetryCountEngine2 = 0;
    bool mIsErrorInTransferFlag = false;
};

// The hand-over of lists from the walk to the engines: the lists written, the number of the last
// list handed to an engine, whether no further list is needed (done) and whether the walk has
// ended (complete). The walk's run keeps them on the owner's thread; the flags are read from
// other threads too (the stop's wait, the run's report).
struct RunHandOver {
    int mBackupsetFileCount = 0;
    int mBackupsetCountOnTheFly = -1;
    std::atomic<bool> mFilesEnumerationDone{false};
    std::atomic<bool> mFilesEnumerationComplete{false};
    // The walk left a path out by the exclusion rules.
    std::atomic<bool> mISFileExcluded{false};
    std::atomic<bool> didEnumerationWakeup{false};
    std::atomic<bool> isEngine1EnumerationChecked{false};
    std::atomic<bool> isEngine2EnumerationChecked{false};
};

struct RunState : RunCounts, RunEndGuards, RunRetries, RunHandOver {
    void clearCounts() { static_cast<RunCounts&>(*this) = RunCounts{}; }
    void clearEndGuards() { static_cast<RunEndGuards&>(*this) = RunEndGuards{}; }
    void clearRetries() { static_cast<RunRetries&>(*this) = RunRetries{}; }
};
