#pragma once

#include "AccountSession.h"
#include "DisconnectServices.h"
#include "ShellFlags.h"

// The Disconnect command: it stops what the session runs, closes the session's windows, resets
// the main window's state and returns to the login window, while the process, its controller and
// the quota timer stay. Driven by the controller with the real services, by a test with fakes.
class DisconnectSequence {
public:
    DisconnectSequence(DisconnectServices& services, AccountSession& session, ShellFlags& flags);

    // False when the user kept the running job: then nothing changed.
    bool onDisconnect();

private:
    DisconnectServices& mServices;
    AccountSession& mSession;
    ShellFlags& mFlags;
};
