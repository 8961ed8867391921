#pragma once

#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

// The Orka rename ("--rename"): the account item at "--old-path=" takes the path "--new-path=",
// in the same folder or another one that exists. A new path that is taken is refused with
// "new path already exists"; a missing item, a path leaving the account or naming its root is
// refused too. Success prints nothing on standard error.
class OrkaRename {
public:
    OrkaRename(const ToolCommandLine& commandLine, const StandinAccount& account,
               const StandinStorage& storage, ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    const ToolCommandLine& mCommandLine;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
};
