#pragma once

#include "RemoteTarget.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

// The classic tool's recursive dry run of the whole account that a search reads ("-n -r -v -t
// --progress --block-size=30720 user@host::tessary/", without "--stats"): the account is listed
// through the rsync daemon at HOST and the port, and each entry is printed in the bracket form
// "[<perm>][<size>][<yyyy/MM/dd hh:mm:ss>][<path>]", the path relative to the module's root, a
// folder's ending in "/", the root itself as ".". Refusals of the daemon go to standard error with
// the tool's closing line.
class ClassicSearchListing {
public:
    ClassicSearchListing(const ToolCommandLine& commandLine, const RemoteTarget& target, ToolOutput& output);

    // Returns the exit status.
    int run();

    // One line of the rsync client's listing in the bracket form; empty for a line that is not an
    // entry.
    static QString bracketLine(const QString& listingLine);

private:
    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    ToolOutput& mOutput;
};
