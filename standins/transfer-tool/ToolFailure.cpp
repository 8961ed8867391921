/*
 * Words the end of a failed run. tail() gives the closing line for a status, and withTail() sets
 * it behind the caller's lines and stores the same status, so the printed code and the exit code
 * agree.
 */
#include "ToolFailure.h"

QString ToolFailure::tail(const ToolVariant& variant, int code) {
    const QString self = variant.selfName();
    // The number is part of each literal, so a new case must repeat its label in the "(code N)"
    // text.
    switch (code) {
    case 1:
        return self + " error: syntax or usage error (code 1) at main.c(1422)";
    case 5:
        return self + " error: error starting client-server protocol (code 5) at main.c(1675)";
    case 10:
        return self + " error: error in socket IO (code 10) at clientserver.c(122)";
    case 11:
        return self + " error: error in file IO (code 11) at receiver.c(853)";
    case 12:
        return self + " error: error in rsync protocol data stream (code 12) at io.c(226)";
    case 20:
        return self + " error: received SIGINT, SIGTERM, or SIGHUP (code 20) at rsync.c(644)";
    case 23:
        return self + " error: some files could not be transferred (code 23) at main.c(1518)";
    case 30:
        return self + " error: timeout in data send/receive (code 30) at io.c(197)";
    default:
        // A status without a case keeps its number: 7 gives "unexplained error (code 7)".
        return self + QString(" error: unexplained error (code %1) at main.c(1518)").arg(code);
    }
}

ToolFailure ToolFailure::withTail(const ToolVariant& variant, int code, const QStringList& lines) {
    ToolFailure failure;
    failure.code = code;
    failure.lines = lines;
    // The closing line is added even when no lines are given, so the list is not empty.
    failure.lines.append(tail(variant, code));
    return failure;
}
