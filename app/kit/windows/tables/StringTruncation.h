#pragma once

#include <QString>

#include <functional>

// The shortening of a cell's text to a width: a growing run of characters is replaced by three
// dots at the head, the tail or the middle until the text fits. It takes its own steps (three
// full stops, one character more per step, the middle growing right and left in turn), not the
// font's elision, so that a cell cuts a path exactly where the design's tables cut it.

// The width the text takes in the cell's font and attributes.
using TextWidth = std::function<double(const QString&)>;

// The line-break modes that shorten, by the numbers the window descriptions store.
enum TruncationMode { kTruncateHead = 3, kTruncateTail = 4, kTruncateMiddle = 5 };

// The string itself when it fits the width; else the first shortened copy that fits, or "..."
// alone when the run has reached the string's start or end. A mode other than head or tail
// shortens in the middle.
QString NSStringByTruncatingStringWithAttributesForWidth(const QString& string, const TextWidth& widthOf,
                                                         double width, int lineBreakMode);
