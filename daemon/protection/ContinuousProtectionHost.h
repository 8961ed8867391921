#pragma once

#include "LoginDetails.h"

#include <QString>

// What continuous protection's settings tick needs of the daemon: whose changes are protected,
// where that account's settings are, the interval timer's round, and the end of what a continuous
// run of another account left. Main thread.
class ContinuousProtectionHost {
public:
    virtual ~ContinuousProtectionHost() = default;

    // The login details of the application's last user, the account whose changes are protected.
    virtual LoginDetails::Details lastUserLoginDetails() const = 0;
    virtual QString CDPStateFilePathForUser(const QString& user) const = 0;
    // The interval timer's round.
    virtual void checkCDP() = 0;
    // Another account: a continuous run under way is cancelled, and the changes it had pending
    // are dropped.
    virtual void forgetContinuousRun() = 0;
};
