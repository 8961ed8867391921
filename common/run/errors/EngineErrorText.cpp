/*
 * Takes an engine's error text from live output or from its error file through one path: the
 * kind's classifier gives a verdict on the unchanged text, the verdict's effects are applied to
 * the run through the host, and only then are the retry flag, the kept text and the closing trace
 * dealt with. A verdict marked done stops after the effects. The state changed here belongs to the
 * host and is reached through the fields it hands out; the traces around each step depend on the
 * program's error column.
 */
#include "EngineErrorText.h"

#include "EngineKind.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "RunErrorHost.h"
#include "RunProfile.h"
#include "tessaryExtension.h"

namespace {

using Source = ErrorClassifier::Source;
using Verdict = ErrorClassifier::Verdict;

const QString kVerificationFailed = QStringLiteral("failed verification -- update");

// Ends the kept text with a newline without doubling one the text already brings, so the next text
// starts on its own line.
void appendLine(QString& kept, const QString& text) {
    kept += text;
    if (!kept.endsWith('\n'))
        kept += '\n';
}

// The traces each program writes about an error text, "%1" the engine's name and "%2" the text
// where they name them; an empty one is not written.
struct Traces {
    QString outputStart;
    QString outputText;
    QString outputEnd;
    QString fileStart;
    QString fileEnd;
    QString engineText;
    QString retryText;
    // The name that stands for the classic tool in a text from standard error; empty: the
    // tool's path, as for its error file.
    QString outputToolName;
};

// The order matters: tracesOf() takes the second entry for the Application column and the first
// for any other.
const Traces kTraces[] = {
    {.outputStart = "Start of getError:  ",
     .outputText = QString(),
     .outputEnd = "End of getError In NorvaneforMacController",
     .fileStart = QString(),
     .fileEnd = "End of parseErrorFileforEngine  ",
     .engineText = "Engine %1 encountered an error  - (%2)",
     .retryText = "Engine %1 encountered an error  - (%2) ",
     .outputToolName = QString()},
    {.outputStart = "Start of getError",
     .outputText = "ERROR : %2",
     .outputEnd = "End of getError  ",
     .fileStart = "Start of parseErrorFileforEngine  ",
     .fileEnd = "End of parseErrorFileforEngine  ",
     .engineText = "Mac: Engine %1 encountered an error  - (%2) ",
     .retryText = QString(),
     .outputToolName = "Norvane_Int_001"},
};

const Traces& tracesOf(const RunErrorHost& host) {
    return kTraces[host.errorProfile().errorColumn == ErrorClassifier::Column::Application ? 1 : 0];
}

} // namespace

void EngineErrorText::trace(const QString& line, int engine, const QString& text) {
    // The text is put in last, so a "%1" inside an error text is left as it is and not taken for
    // the engine's name.
    if (!line.isEmpty())
        mHost.traceLine(QString(line).replace("%1", engineName(engine)).replace("%2", text));
}

void EngineErrorText::fromOutput(const QString& text, NorvaneProcessLib* engine) {
    const int number = mHost.engineNumber(engine);
    trace(tracesOf(mHost).outputStart, number, text);
    trace(tracesOf(mHost).outputText, number, text);
    handle(text, engine, Source::Output);
    trace(tracesOf(mHost).outputEnd, number, text);
}

void EngineErrorText::fromErrorFile(NorvaneProcessLib* engine) {
    const QString text =
        tessaryExtension::loadStringFromFile(mHost.errorFilePath(mHost.engineNumber(engine)));
    if (text.isEmpty())
        return;
    const int number = mHost.engineNumber(engine);
    trace(tracesOf(mHost).fileStart, number, text);
    handle(text, engine, Source::ErrorFile);
    trace(tracesOf(mHost).fileEnd, number, text);
}

// Bypasses the classifier: no verdict is made, so neither the run's state nor a retry flag
// changes.
void EngineErrorText::keep(const QString& text, NorvaneProcessLib* engine) {
    const int number = mHost.engineNumber(engine);
    keptText(number) += text + "\n";
    mHost.traceLine(QString("Engine %1 encountered an error  - (%2)").arg(engineName(number), text));
}

// The fields are references into the host's state, which is why the result stays valid after the
// local struct is gone. A number other than 1 selects the second engine's text.
QString& EngineErrorText::keptText(int engine) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    return engine == 1 ? fields.engineOneText : fields.engineTwoText;
}

QString EngineErrorText::engineName(int engine) {
    return engine == 1 ? QStringLiteral("one") : QStringLiteral("two");
}

// The verdict of the account's kind in the program's column, with what it told of the account,
// the server and the run applied.
Verdict EngineErrorText::verdictFor(NorvaneProcessLib* engine, const QString& text, Source source) {
    // Although the struct is const, assignments to its members below change the host's own values,
    // because the members are references.
    const RunErrorHost::Fields fields = mHost.errorFields();
    const QString trimmed = ErrorClassifier::trimmed(text);
    // The account check is passed as a callback that captures locals by reference, so the
    // classifier may call it only during classifyError(). Without an engine the status counts as
    // 0.
    const ErrorClassifier::Input input{
        .text = text,
        .status = engine ? engine->terminationStatus() : 0,
        .source = source,
        .underMaintenance = fields.underMaintenance,
        .runCancelled = mHost.runCancelled(),
        .accountRefused = [&] { return mHost.handleCancelledAccount(trimmed); }};
    const Verdict verdict = mHost.errorKind().classifyError(input, mHost.errorProfile().errorColumn);
    if (verdict.encryptionFailed) {
        fields.encryptionFailed = 1;
        mHost.closeProgressWindow();
    }
    if (verdict.quotaReached)
        fields.quotaReached = true;
    if (verdict.stopEngines)
        mHost.stopListsAndEngines();
    if (verdict.underMaintenance)
        fields.underMaintenance = true;
    // Both flags are cleared before handle() looks at the verdict's retry, so a verdict with both
    // ends with only this engine's flag set.
    if (verdict.clearRetries)
        fields.engineOneRetry = fields.engineTwoRetry = false;
    if (verdict.serverOutOfMemory)
        mHost.traceLine("ERROR: out of memory from server");
    if (verdict.accountMoved)
        mHost.lookUpMovedAccount();
    // Messages are written before the disk-full and clean-up steps, so they are in the session
    // logs when the host starts those.
    writeMessages(verdict.messages);
    if (verdict.noSpaceLeft)
        mHost.localDiskFull();
    if (verdict.cleanUp)
        mHost.cleanUpRun();
    return verdict;
}

// Each message goes to the trace, the online log and the run's session logs, written out at once.
void EngineErrorText::writeMessages(const QStringList& messages) {
    for (const QString& message : messages) {
        mHost.traceLine(message);
        OnlineLogController::SharedOnlineLogController().AppendOperationMessage(message);
    }
    if (!messages.isEmpty())
        mHost.writeSessionLines(messages);
}

void EngineErrorText::applyRetry(int engine, const QString& working, Source source) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    // Once the quota is reached, by this verdict or an earlier one, no retry is marked, since
    // verdictFor() has set the flag by now.
    if (fields.quotaReached)
        return;
    (engine == 1 ? fields.engineOneRetry : fields.engineTwoRetry) = true;
    if (source == Source::Output)
        trace(tracesOf(mHost).retryText, engine, working);
}

void EngineErrorText::handle(const QString& text, NorvaneProcessLib* engine, Source source) {
    // Classification comes before the tool's name is replaced below, so the new name cannot change
    // the verdict.
    const Verdict verdict = verdictFor(engine, text, source);
    if (verdict.done)
        return;
    const int number = mHost.engineNumber(engine);
    // The traces and the kept text name the tool by its path or the program's name for it, not by
    // the word it calls itself.
    const QString& outputName = tracesOf(mHost).outputToolName;
    // In the Application column, "rsync: broken pipe" from output becomes "Norvane_Int_001: broken
    // pipe". Error-file text, and output in the other column, get the tool's path in place of the
    // kind's word for it.
    const QString working =
        source == Source::Output && !outputName.isEmpty()
            ? QString(text).replace("rsync", outputName, Qt::CaseInsensitive)
            : QString(text).replace(mHost.errorKind().toolWord(), mHost.toolPath(), Qt::CaseInsensitive);
    if (verdict.retry)
        applyRetry(number, working, source);
    // Error-file text is kept whole, while live output is kept only when it reports a failed
    // verification; other output is just traced.
    if (source == Source::ErrorFile || working.contains(kVerificationFailed))
        appendLine(keptText(number), working);
    trace(tracesOf(mHost).engineText, number, working);
}
