#pragma once

#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolOutput.h"

// The Orka version list ("--version-info"): one record per stored version of the target file,
// '<version mod_time="..." size="..." ver="n"/>', lowest number first, and nothing else on
// standard output. A target that is neither a file nor has versions is an error.
class OrkaVersionList {
public:
    OrkaVersionList(const RemoteTarget& target, const StandinAccount& account, const StandinStorage& storage,
                    ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    RemoteTarget mTarget;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
};
