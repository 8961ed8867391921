/*
 * Turns an engine's error text into a verdict by walking a table of rows in order. The raw text
 * first meets the Stop rows; if one decides, its verdict is final. Otherwise the text is trimmed,
 * cut before the summary of failed files and read against the Retry rows, unless the run was
 * cancelled or no text is left. Marks gathered from earlier matches travel through both passes, so
 * the order of rows matters.
 */
#include "ErrorClassifier.h"

#include "ErrorRow.h"
#include "TSLocalizedString.h"

#include <QStringList>

#include <initializer_list>

namespace {

using Verdict = ErrorClassifier::Verdict;
using Stage = ErrorRow::Stage;

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// The marks of a row that does not decide stay on the verdict of the row that does.
Verdict withMarks(Verdict verdict, const Verdict& marks) {
    // The fields not merged here, retry, cleanUp and done, come from the verdict argument alone,
    // so a later row replaces the step instead of adding to it.
    verdict.underMaintenance |= marks.underMaintenance;
    verdict.serverOutOfMemory |= marks.serverOutOfMemory;
    verdict.accountMoved |= marks.accountMoved;
    verdict.noSpaceLeft |= marks.noSpaceLeft;
    verdict.encryptionFailed |= marks.encryptionFailed;
    verdict.quotaReached |= marks.quotaReached;
    verdict.stopEngines |= marks.stopEngines;
    verdict.clearRetries |= marks.clearRetries;
    return verdict;
}

QString trimmedOf(QString value, QChar character) {
    qsizetype start = 0;
    while (start < value.size() && value.at(start) == character)
        ++start;
    qsizetype end = value.size();
    while (end > start && value.at(end - 1) == character)
        --end;
    return value.mid(start, end - start);
}

// Reads the rows of one stage on the text; true when one of them decided.
bool readStage(const std::vector<ErrorRow>& table, ErrorClassifier::Column column, Stage stage,
               const QString& text, const ErrorClassifier::Input& input, Verdict& marks) {
    for (const ErrorRow& row : table) {
        if (row.stage != stage)
            continue;
        const std::optional<ErrorRow::Action>& action = row.action(column, input.source);
        // A maintenance text that lets the rows below go on counts for them as an earlier one.
        if (!action || !row.matches(text, input.status, input.underMaintenance || marks.underMaintenance,
                                    input.accountRefused))
            continue;
        marks = withMarks(action->verdict, marks);
        if (action->decides)
            return true;
        // A row that does not decide must leave no step behind: if no later row matches, the
        // caller gets the account and server marks with retry, cleanUp and done false.
        marks.retry = marks.cleanUp = marks.done = false;
    }
    return false;
}

} // namespace

Verdict ErrorClassifier::classify(const std::vector<ErrorRow>& table, Column column, const Input& input,
                                  const QString& summaryKey) {
    Verdict marks;
    if (readStage(table, column, Stage::Stop, input.text, input, marks))
        return marks;
    const QString text = trimmed(input.text);
    if (input.runCancelled || text.isEmpty())
        return marks;
    readStage(table, column, Stage::Retry, beforeSummary(text, summaryKey), input, marks);
    return marks;
}

QString ErrorClassifier::beforeSummary(const QString& text, const QString& summaryKey) {
    if (summaryKey.isEmpty() || !text.contains(QLatin1String("some files could not be transferred")))
        return text;
    // The key may stand in the text as it is; its translation is tried next. A summary at position
    // 0 leaves an empty text.
    qsizetype at = text.indexOf(summaryKey);
    if (at < 0)
        at = text.indexOf(TSLocalizedString(summaryKey));
    return at < 0 ? text : text.left(at);
}

QString ErrorClassifier::trimmed(const QString& text) {
    // Newlines go first, so that in "lost\r\n" the "\r" is at the end when its turn comes, giving
    // "lost". Spaces stay.
    return trimmedOf(trimmedOf(text, '\n'), '\r');
}

bool ErrorClassifier::isConnectionLoss(const QString& text) {
    return containsAny(
        text, {"Connection refused", "Connection reset by peer", "error in rsync protocol data stream"});
}
