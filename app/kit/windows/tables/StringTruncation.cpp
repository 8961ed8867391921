#include "StringTruncation.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

// The run of characters replaced by the dots, and how it grows by one step.
struct Run {
    qsizetype start = 0;
    qsizetype length = 1;
    int steps = 0;

    void grow(int mode) {
        ++steps;
        ++length;
        // A tail run grows to the left only; a middle run to the left on every second step.
        if (mode == kTruncateTail || (mode != kTruncateHead && steps % 2 == 0))
            --start;
    }
};

Run firstRun(const QString& string, int mode) {
    if (mode == kTruncateHead)
        return {0, 1};
    if (mode == kTruncateTail)
        return {string.size() - 1, 1};
    return {string.size() / 2, 1};
}

// The run has come to the string's start (tail and middle) or would pass its end.
bool exhausted(const Run& run, qsizetype size, int mode) {
    return (mode != kTruncateHead && run.start <= 1) || run.start + run.length > size;
}

} // namespace

QString NSStringByTruncatingStringWithAttributesForWidth(const QString& string, const TextWidth& widthOf,
                                                         double width, int lineBreakMode) {
    if (widthOf(string) <= width)
        return string;
    for (Run run = firstRun(string, lineBreakMode);; run.grow(lineBreakMode)) {
        if (exhausted(run, string.size(), lineBreakMode))
            return kEllipsis;
        QString shortened = string;
        shortened.replace(run.start, run.length, kEllipsis);
        if (widthOf(shortened) <= width)
            return shortened;
    }
}
