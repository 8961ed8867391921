/*
 * Starts a private bus, points this process's system bus address at it and puts the fake logind on
 * it; without a bus address no service is made.
 */
#include "FakeSystemLogind.h"

#include <QStandardPaths>

bool FakeSystemLogind::canRun() {
    return !QStandardPaths::findExecutable("dbus-daemon").isEmpty();
}

FakeSystemLogind::FakeSystemLogind(const TempRoot& root) : mBus(root) {
    if (mBus.address().isEmpty())
        return;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", mBus.address().toUtf8());
    mService = std::make_unique<FakeLogindService>(mBus.address());
}

FakeSystemLogind::~FakeSystemLogind() {
    // The service goes while its bus is still running.
    mService.reset();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool FakeSystemLogind::registered() const {
    return mService && mService->registered();
}
