#pragma once

#include "WMCommandExecuter.h"

// Runs command exchanges for the check poller: each one to its end, with the session cookie
// of the check that found requests waiting.
class WMCommandManger {
public:
    WMCommandManger(const WMUser& user, const WMCommandExecuter::Services& services);

    // Fetches, runs and answers requests while the site accepts the answers; 0.
    int CommandPoll(const QByteArray& cookie);

private:
    const WMUser mUser;
    WMCommandExecuter::Services mServices;
};
