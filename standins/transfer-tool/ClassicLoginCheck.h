#pragma once

#include "RemoteTarget.h"
#include "ToolCommandLine.h"
#include "ToolOutput.h"

#include <QObject>

// The classic login check ("-n -vvv -t -z --timeout=60 --port=N user@host::tessary"): lists
// the module's root through the rsync daemon at HOST and the port, so that a wrong port or a
// dead tunnel fails for real. Its caller keeps only standard output, so everything, the
// refusal texts included, goes there, closed by the line
// "_exit_cleanup(code=N, file=main.c, line=1060): about to call exit(N)".
class ClassicLoginCheck : public QObject {
    Q_OBJECT
public:
    ClassicLoginCheck(const ToolCommandLine& commandLine, const RemoteTarget& target, ToolOutput& output);

    // Lists the module and returns the exit status (already reported in the closing line).
    int run();

    static void reportExit(ToolOutput& output, int code);

private:
    const ToolCommandLine& mCommandLine;
    RemoteTarget mTarget;
    ToolOutput& mOutput;
};
