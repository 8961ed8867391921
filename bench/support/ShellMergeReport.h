#pragma once

#include "MasterDigest.h"

// The closing lines of a merge measured against the sqlite3 shell: the shell's time, the ratio
// ours/shell with its goal, and whether both masters came out the same.
class ShellMergeReport {
public:
    // shellLabel: the shell's line up to its time, padded to line up with ours; rowsRight: whether
    // our master holds the rows it should. Returns the program's exit status, 0 when the masters
    // agree.
    static int print(const char* shellLabel, double oursSeconds, double shellSeconds,
                     const MasterDigest& ours, const MasterDigest& shell, bool rowsRight);
};
