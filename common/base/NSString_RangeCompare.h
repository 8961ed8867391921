#pragma once

#include <QString>

// Comparisons of the ends and beginnings of texts by UTF-16 code units, for callers that match
// path tails and fixed-length prefixes (for example against the transfer tool's output).
namespace NSString_RangeCompare {

// True when text ends with suffix; true for an empty suffix, false when text is shorter.
bool CompareInEnd(const QString& text, const QString& suffix);
// True when both texts have the same length and the same code units.
bool RPathCompare(const QString& text, const QString& other);
// 0 when the first count code units of both texts are equal (0 for a count of 0 or less);
// -1 when they differ or either text is shorter than count.
int CompareString(const QString& text, const QString& other, int count);

} // namespace NSString_RangeCompare
