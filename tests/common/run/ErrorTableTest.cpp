/*
 * Checks what an engine kind makes of the text a transfer tool left behind, for each of the two
 * programs that run the tools. A table row holds the text, where it came from, the exit status and
 * the state of the run, with the verdict expected for the daemon and for the application. The test
 * hands a row to its kind's classifyError once per profile, with that profile's error column. A
 * helper flattens the verdict to one line, so a row states the whole outcome and an unwanted mark
 * fails it just as a missing one does.
 */
#include "ClassicEngine.h"
#include "ErrorClassifier.h"
#include "OrkaEngine.h"
#include "RunProfile.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Source = ErrorClassifier::Source;

// Names the engine kind of a row as a plain value, so the table needs no engine objects; the test
// maps it to one of its two engines.
enum class Kind { Classic, Orka };

// One input of classifyError with its two expected outcomes. The rows fill it by position, so a
// field put between two others needs a value at the same place in each row.
struct Case {
    const char* name;
    Kind kind;
    Source source;
    // Source and status vary independently. The classic rows with the other tool's line both have
    // status 0, yet the daemon is expected to retry when the line stands in the error file and to
    // do nothing when it comes from a running tool, so there the source decides.
    int status;
    // An earlier text of the run found the account under maintenance.
    bool underMaintenance;
    QString text;
    // The verdict's marks joined by blanks, "-" for none, then each message after " | ": what the
    // daemon's scheduled run and the application's runs make of the text.
    const char* daemon;
    const char* application;
    // Stands last with a default, so that only the rows of a cancelled run have to give it. Such a
    // run still yields encryption and quota marks, while a refused connection that would otherwise
    // ask for a retry gives "-".
    bool runCancelled = false;
};

// Turns a verdict into the notation of the table. With retry and quotaReached set and no message
// it gives "retry quota"; with no flag and one message it gives "- | " and the message.
QString describe(const ErrorClassifier::Verdict& verdict) {
    QStringList marks;
    // The order here is the order of the words in the expected strings, so moving an entry breaks
    // rows such as "done encryption" or "quota stopEngines". A flag of the verdict is compared
    // only if it is listed here.
    const std::pair<bool, const char*> named[] = {
        {verdict.retry, "retry"},
        {verdict.cleanUp, "cleanUp"},
        {verdict.done, "done"},
        {verdict.underMaintenance, "maintenance"},
        {verdict.serverOutOfMemory, "outOfMemory"},
        {verdict.accountMoved, "moved"},
        {verdict.noSpaceLeft, "diskFull"},
        {verdict.encryptionFailed, "encryption"},
        {verdict.quotaReached, "quota"},
        {verdict.stopEngines, "stopEngines"},
        {verdict.clearRetries, "clearRetries"},
    };
    for (const auto& [set, name] : named)
        if (set)
            marks << name;
    // The dash replaces the marks alone, so a verdict with messages but no marks still starts with
    // it and a message is not taken for a mark.
    const QString described = marks.isEmpty() ? "-" : marks.join(' ');
    // Messages keep their order, so a row with several also fixes the order in which they are
    // reported: /h/a, /h/b, then /h/c in the row with five lines.
    return verdict.messages.isEmpty() ? described : described + " | " + verdict.messages.join(" | ");
}

// Has to be defined above the table: both are initialised at run time, in the order of their
// definitions in this file, and some rows build their text from it. Alone it gives no mark for
// either program; behind a refused connection the verdict is a retry, which comes from the line
// before it.
const QString kOrkaSummary = "nvorka error: some files could not be transferred (code 23) at main.c(1518)\n";

// Row by row of both kinds' tables, with the exit status a running engine reports (0) and that of
// an ended one, for each program's column.
const Case kCases[] = {
    {"orka encryption failure", Kind::Orka, Source::Output, 0, false,
     "nvorka error: encryption verification failed Connection refused", "done encryption", "done encryption"},
    {"orka encryption failure of a cancelled run", Kind::Orka, Source::ErrorFile, 12, false,
     "\nencryption verification failed\n", "done encryption", "done encryption", true},
    {"orka quota while running", Kind::Orka, Source::Output, 0, false,
     "nvorka error: some files could not be transferred due to quota over limit (code 23)", "quota",
     "quota stopEngines"},
    {"orka quota skip ends the retries of what follows", Kind::Orka, Source::ErrorFile, 12, false,
     "[skipped-over limit] /h/a\nnvorka: odd message", "retry quota", "quota stopEngines"},
    {"orka quota of a cancelled run", Kind::Orka, Source::ErrorFile, 12, false, "[skipped-over limit] /h/a",
     "quota", "quota stopEngines", true},
    {"orka text of a cancelled run", Kind::Orka, Source::ErrorFile, 12, false,
     "nvorka: failed to connect to store: Connection refused (61)", "-", "-", true},
    {"classic text of a cancelled run", Kind::Classic, Source::ErrorFile, 10, false,
     "rsync error: error in socket IO (code 10) at clientserver.c(122)", "-", "-", true},
    {"classic reads no account signals", Kind::Classic, Source::Output, 0, false,
     "encryption verification failed [skipped-over limit]", "-", "-"},
    {"orka maintenance while running", Kind::Orka, Source::Output, 0, false,
     "@ERROR: account is under maintenance", "cleanUp done maintenance", "cleanUp done maintenance"},
    {"orka maintenance in the error file", Kind::Orka, Source::ErrorFile, 5, false,
     "@ERROR: account is under maintenance", "maintenance", "maintenance clearRetries"},
    {"orka disk full", Kind::Orka, Source::ErrorFile, 11, false,
     "nvorka: write failed on \"/h/a\": No space left on device (28)", "retry", "diskFull"},
    {"orka disk full while running", Kind::Orka, Source::Output, 0, false,
     "nvorka error: error in file IO (code 11)", "retry", "diskFull"},
    {"orka folder not made", Kind::Orka, Source::ErrorFile, 23, false,
     "nvorka: mkdir \"/h/b\" failed: No such file or directory (2)", "-", "diskFull"},
    {"orka local permission, failed to stat", Kind::Orka, Source::ErrorFile, 23, false,
     "nvorka: failed to stat \"/h/a\": Permission denied (13)", "-", "-"},
    {"orka local permission while running", Kind::Orka, Source::Output, 0, false,
     "nvorka: open \"/h/a\" failed: Permission denied (13) Connection refused", "-", "-"},
    {"orka local permission in the error file needs failed to stat for the daemon", Kind::Orka,
     Source::ErrorFile, 23, false, "nvorka: open \"/h/a\" failed: Permission denied (13)", "retry", "-"},
    {"orka protocol while running", Kind::Orka, Source::Output, 0, false,
     "@ERROR: protocol version mismatch\nnvorka error: error starting client-server protocol (code 5)", "-",
     "retry"},
    {"orka protocol in the error file", Kind::Orka, Source::ErrorFile, 5, false,
     "@ERROR: protocol version mismatch\nnvorka error: error starting client-server protocol (code 5)",
     "cleanUp", "retry"},
    {"orka password", Kind::Orka, Source::ErrorFile, 5, false,
     "@ERROR: password mismatch\nnvorka error: error (code 5)", "-", "retry"},
    {"orka path not found", Kind::Orka, Source::ErrorFile, 23, false, "nvorka: [/h/a] Path not Found",
     "retry", "- | Error: /h/a Reason: Path not Found"},
    {"orka path with its brackets backwards names nothing", Kind::Orka, Source::ErrorFile, 23, false,
     "nvorka: ]/h/a[ Path not Found", "retry", "-"},
    {"orka full disk names the file", Kind::Orka, Source::ErrorFile, 11, false,
     "nvorka: write failed on [/h/a]: No space left on device (28)", "retry",
     "diskFull | Unable to continue restore [/h/a], Reason: Insufficient disk space"},
    {"orka missing folder names the file", Kind::Orka, Source::Output, 0, false,
     "nvorka: mkdir [/h/b] failed: No such file or directory (2)", "-",
     "diskFull | No such file or directory [/h/b]"},
    {"orka write failure names nothing", Kind::Orka, Source::ErrorFile, 11, false,
     "nvorka: write failed on [/h/a]: Permission denied", "retry", "diskFull"},
    {"orka: each line is named by its own row", Kind::Orka, Source::ErrorFile, 23, false,
     "nvorka: failed to stat [/h/a]: Permission denied (13)\n"
     "nvorka: [/h/b] Path not Found\n"
     "nvorka: [/h/c] No such file or directory\n"
     "@ERROR: out of memory [/h/d]\n"
     "[skipped-over limit] [/h/e]",
     "quota",
     "quota stopEngines | Error: /h/a Reason: Permission denied | "
     "Error: /h/b Reason: Path not Found | Error: /h/c Reason: No such file or directory"},
    {"orka server memory while running", Kind::Orka, Source::Output, 0, false,
     "@ERROR: out of memory Connection refused", "outOfMemory", "retry outOfMemory"},
    {"orka server memory in the error file", Kind::Orka, Source::ErrorFile, 12, false,
     "@ERROR: out of memory Connection refused", "retry", "retry outOfMemory"},
    {"orka quota skip", Kind::Orka, Source::ErrorFile, 23, false, "[skipped-over limit] /h/a", "retry quota",
     "quota stopEngines"},
    {"orka unknown text while running", Kind::Orka, Source::Output, 0, false, "nvorka: odd message", "-",
     "-"},
    {"orka unknown text after the end", Kind::Orka, Source::ErrorFile, 12, false, "nvorka: odd message",
     "retry", "retry"},
    {"orka timeout while running", Kind::Orka, Source::Output, 0, false,
     "nvorka: read error: Operation timed out (60)", "retry", "retry"},
    {"orka failed file", Kind::Orka, Source::ErrorFile, 23, false,
     "IOERROR [/h/a.txt], : Permission denied (13)\n" + kOrkaSummary, "-",
     "- | Error: /h/a.txt Reason: Permission denied"},
    {"orka moved account", Kind::Orka, Source::ErrorFile, 5, false, "@ERROR: unauthorized user",
     "retry moved", "retry"},
    {"orka moved account under maintenance", Kind::Orka, Source::ErrorFile, 5, true,
     "nvorka: getaddrinfo: hostname nor servname provided, or not known", "moved", "-"},
    {"orka under maintenance", Kind::Orka, Source::ErrorFile, 10, true, "Connection refused", "-", "-"},
    {"orka verification warning", Kind::Orka, Source::Output, 0, false,
     "WARNING: /h/a failed verification -- update retained (will try again).\nConnection refused", "-", "-"},
    {"orka summary alone", Kind::Orka, Source::ErrorFile, 23, false, kOrkaSummary, "-", "-"},
    {"orka: the part before the summary decides", Kind::Orka, Source::ErrorFile, 23, false,
     "nvorka: failed to connect to store: Connection refused (61)\n" + kOrkaSummary, "retry", "retry"},
    {"classic maintenance while running", Kind::Classic, Source::Output, 0, false,
     "@ERROR: account is under maintenance", "-", "cleanUp done maintenance"},
    {"classic maintenance in the error file", Kind::Classic, Source::ErrorFile, 5, false,
     "@ERROR: account is under maintenance\nrsync error: error starting client-server protocol (code 5)",
     "retry", "maintenance clearRetries"},
    {"classic text without the tool's error line while running", Kind::Classic, Source::Output, 0, false,
     "rsync: connection unexpectedly closed (0 bytes received so far) [sender]", "-", "-"},
    {"classic text without the tool's error line after the end", Kind::Classic, Source::ErrorFile, 12, false,
     "rsync: connection unexpectedly closed (0 bytes received so far) [sender]", "retry", "retry"},
    {"classic, the other tool's line while running", Kind::Classic, Source::Output, 0, false,
     "nvorka error: error in socket IO (code 10)", "-", "-"},
    {"classic, the other tool's line in the error file", Kind::Classic, Source::ErrorFile, 0, false,
     "nvorka error: error in socket IO (code 10)", "retry", "-"},
    {"classic connection failure while running", Kind::Classic, Source::Output, 0, false,
     "rsync error: error in socket IO (code 10) at clientserver.c(122)", "retry", "retry"},
    {"classic connection failure under maintenance", Kind::Classic, Source::ErrorFile, 10, true,
     "rsync error: error in socket IO (code 10) at clientserver.c(122)", "retry", "-"},
    {"classic failed files", Kind::Classic, Source::ErrorFile, 23, false,
     "SFERROR: \"/h/a.txt\",\"No such file or directory\"\n"
     "rsync error: some files could not be transferred (code 23) at main.c(1518)",
     "-", "-"},
    {"classic storage that refuses writes while running", Kind::Classic, Source::Output, 0, false,
     "ERROR: module is read only\nrsync error: syntax or usage error (code 1) at main.c(1185)", "-", "-"},
    // A piece of the same text without the refusal asked for a retry while the tool ran.
    {"classic storage that refuses writes in the error file", Kind::Classic, Source::ErrorFile, 1, false,
     "ERROR: module is read only\nrsync error: syntax or usage error (code 1) at main.c(1185)",
     "clearRetries", "clearRetries"},
    {"classic long name", Kind::Classic, Source::Output, 0, false,
     "rsync: mkstemp \"/h/.a.XXXX\" failed: File name too long (36)\nrsync error: x (code 23)", "-", "-"},
};

// Several rows put "Connection refused" behind another error to show which rule wins: in the
// encryption row the verdict holds no retry, so the encryption error decides. Others repeat one
// text with another source: the storage that refuses writes gives nothing while the tool runs, but
// clearRetries from the error file with status 1.
TEST(ErrorTable, EachProgramReadsItsColumnOfTheKindsRows) {
    const ClassicEngine classic;
    const OrkaEngine orka;
    // Index 0 is the daemon and index 1 the application. The array of expected strings below must
    // keep the same order, as one index reads both.
    const RunProfile profiles[] = {RunProfile::daemon(), RunProfile::application()};
    for (const Case& test : kCases) {
        // All rows fail at the same statement, so the row's name has to be in the failure message.
        SCOPED_TRACE(test.name);
        // The cast gives both branches the type const EngineKind&. Without it they would be two
        // different engine classes, and the conditional operator needs one common type.
        const EngineKind& kind = test.kind == Kind::Orka ? static_cast<const EngineKind&>(orka) : classic;
        const char* expected[] = {test.daemon, test.application};
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(profiles[column].name.toStdString());
            // Only the column differs between the two passes, so a different verdict comes from
            // the profile's column alone. For a full disk in the error file the daemon's pass
            // gives "retry" and the application's "diskFull".
            const ErrorClassifier::Verdict verdict =
                kind.classifyError({.text = test.text,
                                    .status = test.status,
                                    .source = test.source,
                                    .underMaintenance = test.underMaintenance,
                                    .runCancelled = test.runCancelled},
                                   profiles[column].errorColumn);
            // A failed comparison does not stop the loop, so one run of the test reports each row
            // that is off.
            EXPECT_EQ(describe(verdict), QString(expected[column]));
        }
    }
}

} // namespace
