/*
 * Turns the error text of a run's two engines into the run's state: kept text, retry flags, and
 * the quota, maintenance and encryption marks. Text from the output and from the error file meets
 * in handle(), which first looks for stop signals, then classifies the text and finally keeps and
 * traces it. The state itself belongs to the host: errorFields() hands out references, so
 * assigning to a field here changes the run.
 */
#include "EngineErrorText.h"

#include "EngineKind.h"
#include "NorvaneProcessLib.h"
#include "RunErrorHost.h"
#include "RunProfile.h"
#include "tessaryExtension.h"

namespace {

using Source = ErrorClassifier::Source;
using Verdict = ErrorClassifier::Verdict;

const QString kVerificationFailed = QStringLiteral("failed verification -- update");

// The text without line feeds at either end, then without carriage returns at either end.
QString trimmedErrorText(const QString& text) {
    // The order of the two passes matters: "error\r\n" loses the line feed, then the carriage
    // return, but "error\n\r" keeps its line feed because the first pass meets the carriage
    // return.
    const auto trimmed = [](QString value, QChar character) {
        qsizetype start = 0;
        while (start < value.size() && value.at(start) == character)
            ++start;
        qsizetype end = value.size();
        while (end > start && value.at(end - 1) == character)
            --end;
        return value.mid(start, end - start);
    };
    return trimmed(trimmed(text, '\n'), '\r');
}

void appendLine(QString& kept, const QString& text) {
    kept += text;
    if (!kept.endsWith('\n'))
        kept += '\n';
}

} // namespace

void EngineErrorText::fromOutput(const QString& text, NorvaneProcessLib* engine) {
    mHost.traceLine("Start of getError:  ");
    handle(text, engine, Source::Output);
    mHost.traceLine("End of getError In NorvaneforMacController");
}

void EngineErrorText::fromErrorFile(NorvaneProcessLib* engine) {
    const QString text =
        tessaryExtension::loadStringFromFile(mHost.errorFilePath(mHost.engineNumber(engine)));
    if (text.isEmpty())
        return;
    handle(text, engine, Source::ErrorFile);
    mHost.traceLine("End of parseErrorFileforEngine  ");
}

// Skips classification altogether: the text is kept and traced, but raises no retry flag and
// triggers no clean-up.
void EngineErrorText::keep(const QString& text, NorvaneProcessLib* engine) {
    const int number = mHost.engineNumber(engine);
    keptText(number) += text + "\n";
    mHost.traceLine(QString("Engine %1 encountered an error  - (%2)").arg(engineName(number), text));
}

QString& EngineErrorText::keptText(int engine) {
    // The struct is a local copy, but its members refer to the host's texts, so the returned
    // reference stays valid after this function ends. Any number other than 1 selects engine two.
    const RunErrorHost::Fields fields = mHost.errorFields();
    return engine == 1 ? fields.engineOneText : fields.engineTwoText;
}

QString EngineErrorText::engineName(int engine) {
    return engine == 1 ? QStringLiteral("one") : QStringLiteral("two");
}

// The verdict of the account's kind, with what it told of the account and the server applied.
Verdict EngineErrorText::verdictFor(const QString& text, int status, Source source) {
    const EngineKind& kind = mHost.errorKind();
    // A cancelled account settles the matter before the error table is asked. The verdict then
    // carries only done, so handle() stops without a retry and without keeping the text.
    if (kind.reportsAccountState() && mHost.handleCancelledAccount(text))
        return {.done = true};
    const RunErrorHost::Fields fields = mHost.errorFields();
    const Verdict verdict =
        kind.classifyError(text, status, source, fields.underMaintenance, mHost.errorProfile().errorColumn);
    // A verdict can set this mark but not clear it: once set, it stays for later errors and is
    // passed to their classification.
    if (verdict.underMaintenance)
        fields.underMaintenance = true;
    // Both engines lose their flags, not just the failing one. classify() applies the verdict's
    // own retry afterwards, so a verdict with both marks can leave the failing engine's flag set.
    if (verdict.clearRetries)
        fields.engineOneRetry = fields.engineTwoRetry = false;
    if (verdict.serverOutOfMemory)
        mHost.traceLine("ERROR: out of memory from server");
    if (verdict.accountMoved)
        mHost.lookUpMovedAccount();
    return verdict;
}

// The Orka run stops at its engine's end on an encryption failure, and never retries once the
// account's quota is full.
bool EngineErrorText::takeStopSignals(const QString& text) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    if (text.contains(QLatin1String("encryption verification failed"))) {
        fields.encryptionFailed = 1;
        mHost.closeProgressWindow();
        return true;
    }
    // Unlike the encryption failure, a full quota does not end the handling: the text is still
    // classified and may be kept.
    if (text.contains(QLatin1String("some files could not be transferred due to quota over limit")) ||
        text.contains(QLatin1String("[skipped-over limit]")))
        fields.quotaReached = true;
    return false;
}

void EngineErrorText::applyRetry(int engine, const QString& working, Source source) {
    const RunErrorHost::Fields fields = mHost.errorFields();
    // takeStopSignals() runs earlier in the same handle() call, so the very text that reports the
    // full quota already raises no retry.
    if (fields.quotaReached)
        return;
    (engine == 1 ? fields.engineOneRetry : fields.engineTwoRetry) = true;
    if (source == Source::Output)
        mHost.traceLine(QString("Engine %1 encountered an error  - (%2) ").arg(engineName(engine), working));
}

// The classification of one error text; false when nothing more is to be done with it.
bool EngineErrorText::classify(NorvaneProcessLib* engine, const QString& text, const QString& working,
                               Source source) {
    // Without an engine the status counts as 0, and the verdict rests on the text and its source.
    const int status = engine ? engine->terminationStatus() : 0;
    const Verdict verdict = verdictFor(text, status, source);
    // Comes before the test of done, so a verdict that carries both marks still cleans up.
    if (verdict.cleanUp)
        mHost.cleanUpRun();
    if (verdict.done)
        return false;
    if (verdict.retry)
        applyRetry(mHost.engineNumber(engine), working, source);
    return true;
}

void EngineErrorText::handle(const QString& text, NorvaneProcessLib* engine, Source source) {
    // Only the classification sees the trimmed text; the stop signals and the kept text use the
    // text as it came.
    const QString trimmed = trimmedErrorText(text);
    if (mHost.errorKind().reportsAccountState() && takeStopSignals(text))
        return;
    // The traces and the kept text name the tool by its path, not by the word it calls itself.
    const QString working =
        QString(text).replace(mHost.errorKind().toolWord(), mHost.toolPath(), Qt::CaseInsensitive);
    // A cancelled run or a blank text skips classification but goes on below, so it is still
    // traced and, from the error file, kept.
    if (!mHost.runCancelled() && !trimmed.isEmpty() && !classify(engine, trimmed, working, source))
        return;
    const int number = mHost.engineNumber(engine);
    // Text from the error file is kept whatever it says, while output is kept only when it reports
    // a failed verification; other output is just traced.
    if (source == Source::ErrorFile || working.contains(kVerificationFailed))
        appendLine(keptText(number), working);
    mHost.traceLine(QString("Engine %1 encountered an error  - (%2)").arg(engineName(number), working));
}
