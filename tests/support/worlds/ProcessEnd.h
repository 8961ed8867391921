#pragma once

#include <QtGlobal>

// The end of a process whoever its parent is, as an event a test waits for: a pidfd, which the
// kernel makes readable when the process ends, and which pins the process so that a pid used
// again meanwhile is never taken for it. A process already gone when watched counts as ended.
class ProcessEnd {
public:
    explicit ProcessEnd(qint64 pid);
    ~ProcessEnd();
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;
    ProcessEnd(ProcessEnd&& other) noexcept;
    ProcessEnd& operator=(ProcessEnd&&) = delete;

    // Whether the process has ended within the time-out (stretched for this machine, TestTime).
    bool wait(int timeoutMs);

private:
    int mDescriptor = -1;
};
