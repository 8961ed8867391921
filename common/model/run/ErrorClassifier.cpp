#include "ErrorClassifier.h"

#include "ErrorRow.h"
#include "TSLocalizedString.h"

#include <QStringList>

#include <initializer_list>

namespace {

using Verdict = ErrorClassifier::Verdict;

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// The marks of a row that does not decide stay on the verdict of the row that does.
Verdict withMarks(Verdict verdict, const Verdict& marks) {
    verdict.underMaintenance |= marks.underMaintenance;
    verdict.serverOutOfMemory |= marks.serverOutOfMemory;
    verdict.accountMoved |= marks.accountMoved;
    verdict.noSpaceLeft |= marks.noSpaceLeft;
    verdict.clearRetries |= marks.clearRetries;
    return verdict;
}

} // namespace

Verdict ErrorClassifier::classify(const std::vector<ErrorRow>& table, Column column, const QString& text,
                                  int status, Source source, bool underMaintenance) {
    Verdict marks;
    for (const ErrorRow& row : table) {
        const std::optional<ErrorRow::Action>& action = row.action(column, source);
        // A maintenance text that lets the rows below go on counts for them as an earlier one.
        if (!action || !row.matches(text, status, underMaintenance || marks.underMaintenance))
            continue;
        marks = withMarks(action->verdict, marks);
        if (action->decides)
            return marks;
        marks.retry = marks.cleanUp = marks.done = false;
    }
    return marks;
}

QString ErrorClassifier::beforeSummary(const QString& text, const QString& summaryKey) {
    if (summaryKey.isEmpty() || !text.contains(QLatin1String("some files could not be transferred")))
        return text;
    qsizetype at = text.indexOf(summaryKey);
    if (at < 0)
        at = text.indexOf(TSLocalizedString(summaryKey));
    return at < 0 ? text : text.left(at);
}

bool ErrorClassifier::isConnectionLoss(const QString& text) {
    return containsAny(
        text, {"Connection refused", "Connection reset by peer", "error in rsync protocol data stream"});
}
