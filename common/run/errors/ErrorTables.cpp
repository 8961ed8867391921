#include "ErrorTables.h"

#include "ProtocolMismatch.h"

namespace {

using Action = ErrorRow::Action;
using Cell = ErrorRow::Cell;
using Stage = ErrorRow::Stage;
using Status = ErrorRow::Status;
using When = ErrorRow::When;

const Action kNoRetry{};
const Action kRetry{.verdict = {.retry = true}};

Cell both(const Action& action) {
    return {action, action};
}

Cell outputOnly(const Action& action) {
    return {action, std::nullopt};
}

const Cell kUnread{};

// Nothing more is done with a text that ends the run at the engine's end or told of an account
// the program has dealt with already.
const Action kEncryptionFailed{.verdict = {.done = true, .encryptionFailed = true}};
const Action kAccountRefused{.verdict = {.done = true}};
// A full quota is never retried: the daemon's engine end stops the run; the application stops
// both engines at once.
const Action kDaemonQuota{.verdict = {.quotaReached = true}, .decides = false};
const Action kApplicationQuota{.verdict = {.quotaReached = true, .stopEngines = true}, .decides = false};

// The run ends at once when the tool says so while it runs; in its error file the text marks the
// account and the rows below go on (application) or nothing more is tried (daemon).
const Action kMaintenanceStop{.verdict = {.cleanUp = true, .done = true, .underMaintenance = true}};
const Cell kApplicationMaintenance{
    kMaintenanceStop, Action{.verdict = {.underMaintenance = true, .clearRetries = true}, .decides = false}};
const Cell kDaemonMaintenance{kMaintenanceStop, Action{.verdict = {.underMaintenance = true}}};

const Cell kStorageRefusesWrites{kNoRetry, Action{.verdict = {.clearRetries = true}}};

const QStringList kFileFailures{"failed: No such file or directory", "File name too long", "SFERROR",
                                "IOERROR", "mkstemp"};
const QStringList kOrkaRetryWords{"nvorka error:", "Operation timed out",
                                  "nodename nor servname provided, or not known", "failed to connect",
                                  "Connection refused"};

// The application's message for a line that names a local file it could not read or write.
Action applicationMessage(const QString& message, ErrorClassifier::Verdict verdict = {}) {
    return {.verdict = verdict, .message = message};
}

const QString kPermissionDenied = QStringLiteral("Error: %1 Reason: Permission denied");

// A full local disk ends the application's run at its next engine end, never a retry.
ErrorRow diskFull(const QStringList& words, const QString& message) {
    return {.all = words, .columns = {kUnread, both(applicationMessage(message, {.noSpaceLeft = true}))}};
}

// A line about a local file the application names in its logs; no retry.
ErrorRow applicationFileMessage(const QString& word, const QString& message) {
    return {.all = {word}, .columns = {kUnread, both(applicationMessage(message))}};
}

ErrorTable makeOrka() {
    return {
        {.all = {"encryption verification failed"},
         .stage = Stage::Stop,
         .columns = {both(kEncryptionFailed), both(kEncryptionFailed)}},
        {.any = {"some files could not be transferred due to quota over limit", "[skipped-over limit]"},
         .stage = Stage::Stop,
         .columns = {both(kDaemonQuota), both(kApplicationQuota)}},
        {.when = When::AccountRefused, .stage = Stage::Stop, .columns = {kUnread, both(kAccountRefused)}},
        {.when = When::AccountRefused, .columns = {both(kAccountRefused), kUnread}},
        {.all = {"account is under maintenance"}, .columns = {kUnread, kApplicationMaintenance}},
        diskFull({"No space left on device"},
                 "Unable to continue restore [%1], Reason: Insufficient disk space"),
        diskFull({"write failed on", "nvorka"}, QString()),
        diskFull({"nvorka error", "error in file IO"}, QString()),
        diskFull({"mkdir", "failed: No such file or directory"}, "No such file or directory [%1]"),
        {.all = {"Permission denied", "nvorka", "failed to stat"},
         .columns = {both(kNoRetry), both(applicationMessage(kPermissionDenied))}},
        {.all = {"Permission denied", "nvorka", "failed:"},
         .columns = {outputOnly(kNoRetry), both(applicationMessage(kPermissionDenied))}},
        {.all = {"account is under maintenance"}, .columns = {kDaemonMaintenance, kUnread}},
        {.all = {ProtocolMismatch::text()},
         .columns = {Cell{kNoRetry, Action{.verdict = {.cleanUp = true}}}, kUnread}},
        {.all = {"ERROR:", "password mismatch"}, .columns = {both(kNoRetry), kUnread}},
        applicationFileMessage("No such file or directory", "Error: %1 Reason: No such file or directory"),
        applicationFileMessage("Path not Found", "Error: %1 Reason: Path not Found"),
        applicationFileMessage("Permission denied", kPermissionDenied),
        // The application only traces the server's lack of memory; the rows below decide.
        {.all = {"ERROR:", "out of memory"},
         .columns = {outputOnly(Action{.verdict = {.serverOutOfMemory = true}}),
                     both(Action{
                         .verdict = {.serverOutOfMemory = true}, .decides = false, .message = QString()})}},
        applicationFileMessage("[skipped-over limit]", QString()),
        {.none = kOrkaRetryWords, .status = Status::Zero, .columns = {both(kNoRetry), both(kNoRetry)}},
        {.any = kFileFailures, .columns = {both(kNoRetry), both(kNoRetry)}},
        // The account may live on another server now: the daemon looks it up and still retries.
        {.any = {"unauthorized user", "nodename nor servname provided, or not known",
                 "hostname nor servname provided, or not known"},
         .columns = {both(Action{.verdict = {.accountMoved = true}, .decides = false}), kUnread}},
        {.when = When::UnderMaintenance, .columns = {both(kNoRetry), both(kNoRetry)}},
        {.all = {"failed verification -- update"}, .columns = {both(kNoRetry), both(kNoRetry)}},
        {.all = {ErrorTables::orkaSummaryKey()}, .columns = {both(kNoRetry), both(kNoRetry)}},
        {.when = When::EmptyText, .columns = {both(kNoRetry), both(kNoRetry)}},
        {.columns = {both(kRetry), both(kRetry)}},
    };
}

// A running classic engine's text, or an ended one's with status 0, is retried only for the
// tool's own error line; the daemon also takes the other tool's line from the error file.
ErrorTable makeClassic() {
    return {
        // A refused account ends the application's run whatever the kind: no retry can pass it.
        {.when = When::AccountRefused, .stage = Stage::Stop, .columns = {kUnread, both(kAccountRefused)}},
        {.all = {"account is under maintenance"}, .columns = {kUnread, kApplicationMaintenance}},
        {.none = {"rsync error:", "nvorka error:"},
         .status = Status::Zero,
         .columns = {both(kNoRetry), both(kNoRetry)}},
        {.all = {"nvorka error:"},
         .none = {"rsync error:"},
         .status = Status::Zero,
         .columns = {outputOnly(kNoRetry), both(kNoRetry)}},
        {.any = kFileFailures + QStringList{"some files could not be transferred"},
         .columns = {both(kNoRetry), both(kNoRetry)}},
        {.when = When::UnderMaintenance, .columns = {kUnread, both(kNoRetry)}},
        // A storage that refuses writes refuses every retry too: retried, the run would end as a
        // connection failure, which it is not. The tool's text may reach the program in pieces
        // while it runs, and a piece without the refusal asks for a retry; the whole text, read
        // from its error file at its end, takes that back.
        {.all = {"ERROR: module is read only"}, .columns = {kStorageRefusesWrites, kStorageRefusesWrites}},
        {.columns = {both(kRetry), both(kRetry)}},
    };
}

} // namespace

const ErrorTable& ErrorTables::classic() {
    static const ErrorTable table = makeClassic();
    return table;
}

const ErrorTable& ErrorTables::orka() {
    static const ErrorTable table = makeOrka();
    return table;
}

QString ErrorTables::orkaSummaryKey() {
    return QStringLiteral("nvorka error: some files could not be transferred");
}
