#pragma once

#include "FakeLogind.h"
#include "PrivateBus.h"

#include <memory>

class TempRoot;

// A system bus of the test's own with the fake logind on it, and DBUS_SYSTEM_BUS_ADDRESS pointed at
// it while this lives. The system bus connection is made once per process, so a test that uses it
// runs in a process of its own (as CTest runs each case) and sets it up before it first connects.
class FakeSystemLogind {
public:
    // Whether this machine can run a bus of the test's own.
    static bool canRun();

    explicit FakeSystemLogind(const TempRoot& root);
    ~FakeSystemLogind();

    // The bus started and the fake is registered on it.
    bool registered() const;
    FakeLogindService& service() { return *mService; }
    FakeLogind& logind() { return mService->logind(); }

private:
    PrivateBus mBus;
    std::unique_ptr<FakeLogindService> mService;
};
