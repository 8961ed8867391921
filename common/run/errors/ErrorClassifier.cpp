/*
 * Judges a piece of a tool's error text by walking the table in up to three passes. The Stop rows
 * read the text as written; unless one of them decides, the Retry rows read the trimmed part
 * before the summary, and the last pass goes line by line for log messages. The verdict under
 * construction is handed from the first pass to the second, so marks found early survive and can
 * make later rows match. Nothing is kept between calls.
 */
#include "ErrorClassifier.h"

#include "ErrorRow.h"
#include "FailedFileLines.h"
#include "TSLocalizedString.h"

#include <QSet>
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
    // The fields retry, cleanUp, done and messages come from the deciding verdict alone. A new
    // mark needs its own line here, or it is lost as soon as a later row matches.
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
    // The bound at start matters for a text made only of the character: "\n\n" gives start 2 and
    // end 2, so an empty result.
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
        // Marks can stand beside a retry: in the daemon's Orka column, "[skipped-over limit]" with
        // status 1 sets quotaReached in the Stop pass, then falls through to the last row, which
        // sets retry. The caller gets both.
        if (action->decides)
            return true;
        // Only marks outlive a row that does not decide; its next step must not pass for a
        // decision if no row below matches.
        marks.retry = marks.cleanUp = marks.done = false;
    }
    return false;
}

// The message of the first row with one that matches the line, filled with the line's path.
std::optional<QString> lineMessage(const std::vector<ErrorRow>& table, ErrorClassifier::Column column,
                                   const QString& line, const ErrorClassifier::Input& input) {
    // The real callback lets the program deal with the account, so it is not asked again for each
    // line; rows that wait for a refused account match no line here.
    const std::function<bool()> unasked = [] { return false; };
    for (const ErrorRow& row : table) {
        const std::optional<ErrorRow::Action>& action = row.action(column, input.source);
        // Rows without a message are passed over, so a line can be named by a row that the whole
        // text did not reach.
        if (row.stage != Stage::Retry || !action || !action->message ||
            !row.matches(line, input.status, input.underMaintenance, unasked))
            continue;
        const std::optional<QString> path = FailedFileLines::pathInBack(line);
        // An empty message still ends the search, which keeps a lower, more general row from
        // naming the line.
        if (action->message->isEmpty() || !path)
            return std::nullopt;
        // For the application's Orka column, "mkdir [/a/b] failed: No such file or directory"
        // becomes "No such file or directory [/a/b]".
        return action->message->arg(*path);
    }
    return std::nullopt;
}

// A line repeated in the text (the same file retried) is named once.
QStringList lineMessages(const std::vector<ErrorRow>& table, ErrorClassifier::Column column,
                         const QString& text, const ErrorClassifier::Input& input) {
    QStringList messages;
    QSet<QString> seen;
    for (const QString& line : text.split('\n')) {
        if (seen.contains(line))
            continue;
        seen.insert(line);
        if (const std::optional<QString> message = lineMessage(table, column, line, input))
            messages << *message;
    }
    return messages;
}

} // namespace

Verdict ErrorClassifier::classify(const std::vector<ErrorRow>& table, Column column, const Input& input,
                                  const QString& summaryKey) {
    Verdict marks;
    if (readStage(table, column, Stage::Stop, input.text, input, marks))
        return marks;
    const QString text = trimmed(input.text);
    // Marks of Stop rows that did not decide, such as a full quota, are still returned here.
    if (input.runCancelled || text.isEmpty())
        return marks;
    const QString deciding = beforeSummary(text, summaryKey);
    // The result is not needed: when no row decides, marks simply keeps retry false.
    readStage(table, column, Stage::Retry, deciding, input, marks);
    if (!marks.done)
        marks.messages = lineMessages(table, column, deciding, input);
    return marks;
}

QString ErrorClassifier::beforeSummary(const QString& text, const QString& summaryKey) {
    // An empty key would be found at position 0 and cut the whole text away.
    if (summaryKey.isEmpty() || !text.contains(QLatin1String("some files could not be transferred")))
        return text;
    qsizetype at = text.indexOf(summaryKey);
    if (at < 0)
        at = text.indexOf(TSLocalizedString(summaryKey));
    return at < 0 ? text : text.left(at);
}

QString ErrorClassifier::trimmed(const QString& text) {
    // Line feeds go first so that "a\r\n" becomes "a\r" and then "a"; the other way round the
    // carriage return would stay.
    return trimmedOf(trimmedOf(text, '\n'), '\r');
}

bool ErrorClassifier::isConnectionLoss(const QString& text) {
    return containsAny(
        text, {"Connection refused", "Connection reset by peer", "error in rsync protocol data stream"});
}
