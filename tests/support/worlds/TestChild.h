#pragma once

#include "TempRoot.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// The uid of the unprivileged "nobody" account, for children that must belong to another user.
constexpr uid_t nobodyUid = 65534;

// A program started for one test, and stopped and reaped when the test ends. The constructor
// returns once the program runs (or has failed to start), so /proc already shows its name.
class TestChild {
public:
    TestChild(const QString& program, const QStringList& arguments,
              std::optional<uid_t> runAs = std::nullopt);
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    bool started() const { return mPid > 0 && mStartError == 0; }
    int startError() const { return mStartError; }
    pid_t pid() const { return mPid; }
    bool isRunning();
    // The wait status once the program has ended (waiting up to five seconds); none while it runs.
    std::optional<int> waitForEnd();
    // The program asked to end with SIGTERM, as a desktop ends it, and its wait status as
    // waitForEnd() gives it.
    std::optional<int> stop();

private:
    pid_t mPid = -1;
    int mStartError = 0;
    std::optional<int> mStatus;
};

bool endedBy(const std::optional<int>& status, int signal);
// Whether the process runs: it exists and is neither a zombie nor dead, whoever its parent is.
bool processRuns(qint64 pid);
// A copy of the sleep program under the temporary root, so that its name is ours alone.
QString installSleeper(const TempRoot& root, const QString& relative);
// Names no other test process uses at the same time, even in their first 15 bytes.
QString uniqueName(const QString& stem);
