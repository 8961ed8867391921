#pragma once

class UninstallHelper;

// The helper's conversation on its standard input and output: "ready" once the manifest is
// read (or "failed <why>" and the end), then one answer line per request line, until the input
// closes.
class UninstallHelperLoop {
public:
    // The program's exit code: 0 after the input closed, 1 when the manifest could not be read.
    static int serve(UninstallHelper& helper);
};
