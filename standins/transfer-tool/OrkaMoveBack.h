#pragma once

#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

// The Orka move back ("--moveto-original"): every account path of the "--files-from" list is
// moved from the account's trash ("<storage>/trash/<user>/<path>") back to its path on the
// account, and reported as '<item op="moved successfully" fname="<path>"/>' (bracket form without
// "--xml-output"); then '<summary tot_items_moved="N"/>' and '<op_end/>'. An item that is not in
// the trash, or whose place is taken, is reported on standard error (and in the "--e=" file)
// and stays where it is.
class OrkaMoveBack {
public:
    OrkaMoveBack(const ToolCommandLine& commandLine, const StandinAccount& account,
                 const StandinStorage& storage, ToolOutput& output);

    // Returns the exit status.
    int run();

private:
    bool moveBack(const QString& accountPath, QString* reason);

    const ToolCommandLine& mCommandLine;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
    bool mXml = false;
};
