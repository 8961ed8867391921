#pragma once

#include "RemoteTarget.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

// The classic tool's sync listing: a dry run ("-n") from an account folder into the local folder
// of the same name with "--ignore-existing", which names exactly the account's entries the local
// folder lacks. The real rsync client does the comparison against the rsync daemon, so nothing is
// written on either side; its plain lines (a header, the entries relative to the folder with
// folders ending in "/", an empty line and the "sent ..." summary) are the tool's output.
class ClassicSyncListing {
public:
    ClassicSyncListing(const ToolCommandLine& commandLine, const RemoteTarget& source, ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    const ToolCommandLine& mCommandLine;
    RemoteTarget mSource;
    ToolOutput& mOutput;
};
