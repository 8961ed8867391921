/*
 * Tests one table row against a text, cheap conditions before the word searches, and picks the
 * cell that holds for a program and a source.
 */
#include "ErrorRow.h"

#include <algorithm>

bool ErrorRow::matches(const QString& text, int exitStatus, bool underMaintenance,
                       const std::function<bool()>& accountRefused) const {
    if (status == Status::Zero && exitStatus != 0)
        return false;
    if (when == When::UnderMaintenance && !underMaintenance)
        return false;
    if (when == When::EmptyText && !text.isEmpty())
        return false;
    const auto inText = [&text](const QString& word) { return text.contains(word); };
    // Empty lists of all and none pass by themselves, but any_of fails on an empty list, hence the
    // separate test. A row without words or conditions therefore matches every text, as the last
    // row of both tables does.
    return std::all_of(all.begin(), all.end(), inText) &&
           (any.isEmpty() || std::any_of(any.begin(), any.end(), inText)) &&
           std::none_of(none.begin(), none.end(), inText) &&
           (when != When::AccountRefused || accountRefused());
}

const std::optional<ErrorRow::Action>& ErrorRow::action(ErrorClassifier::Column column,
                                                        ErrorClassifier::Source source) const {
    const Cell& cell = columns[column == ErrorClassifier::Column::Application ? 1 : 0];
    return source == ErrorClassifier::Source::Output ? cell.output : cell.errorFile;
}
