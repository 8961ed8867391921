#pragma once

#include "StandinAccountStore.h"
#include "ToolFailure.h"

#include <optional>

// A failure a test asks of an account's transfers through its entry in the accounts table:
// "fault" is the error text, "faultCount" how many transfers fail with it (absent: every one),
// "faultExitCode" their exit status, "faultOutput" where its text goes. Each transfer that takes the fault
// counts one off, under the table's lock, so two engines running at once never both take the last one; the
// entry loses the three keys when the count is used up.
//
// The tool prints the text the way it prints its own errors: each line on standard error and in
// the "--errlog-from" file, followed by its closing "<tool> error: ... (code N)" line unless the
// text has one, or only into the error file, or nowhere at all, so that a test can make a
// failure the tool tells by nothing but its exit status or its error file. A faulted transfer
// moves nothing; with exit status 0 the text is a warning and the transfer goes on as usual.
class TransferFault {
public:
    enum class Output { StandardErrorAndErrorFile, ErrorFileOnly, Nowhere };

    // The fault for this transfer of the user's account; none when none is asked.
    static std::optional<TransferFault> take(StandinAccountStore& store, const QString& user);

    // The exit status a text implies when the entry names none: the code of its own closing
    // line, 11 for an encryption failure, 23 for failures of single files, 5 for a refusal by
    // the server ("ERROR:"), 0 for a verification warning, 10 (a lost connection) otherwise.
    static int impliedExitCode(const QString& text);

    int exitCode() const { return mExitCode; }
    Output output() const { return mOutput; }
    // The lines to print and the status to end with.
    ToolFailure failure(const ToolVariant& variant) const;

private:
    TransferFault(const QString& text, int exitCode, Output output);

    QString mText;
    int mExitCode;
    Output mOutput;
};
