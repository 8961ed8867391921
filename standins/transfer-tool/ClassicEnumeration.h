#pragma once

#include "RemoteTarget.h"
#include "StandinAccount.h"
#include "StandinStorage.h"
#include "ToolOutput.h"

// The classic tool's recursive dry run of a folder ("-r -n" with one remote operand), which a
// restore reads to learn the files under the folder: one line
// "[<perm>][<size>][<yyyy/MM/dd hh:mm:ss>][<path>]" per entry below it, the path relative to the
// folder, then the "--stats" summary. The live module lists the account's files, "tessary<n>" the
// snapshot n. An account with "enumerationHostileNames" also answers names a server must never
// give, for the restore to refuse.
class ClassicEnumeration {
public:
    ClassicEnumeration(const RemoteTarget& target, const StandinAccount& account,
                       const StandinStorage& storage, ToolOutput& output);

    // Returns the exit status.
    int run();

    // The names the hostile answer adds.
    static QStringList hostileNames();

private:
    RemoteTarget mTarget;
    StandinAccount mAccount;
    StandinStorage mStorage;
    ToolOutput& mOutput;
};
