#pragma once

#include <QString>

class EngineKind;
class RunFileHost;
struct RunProfile;

// The check a program makes before it starts a run: the account's engine kind is known, and the
// program's profile names every file and layout the run will read (the kind's throttle file
// among them), each file key giving a path.
// A run that would miss one does not start, so no engine ever runs on a half-made command line
// or an old list.
class RunProfileCheck {
public:
    // The first key the run would miss, as the trace names it; empty when nothing is missing.
    // kind: null when the account's kind is not one the run knows.
    static QString missingKey(const RunProfile& profile, const EngineKind* kind, const RunFileHost& host);
};
