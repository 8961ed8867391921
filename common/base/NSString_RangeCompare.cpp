/*
 * Compares ends, whole texts and beginnings exactly, case included, without copying the parts
 * compared.
 */
#include "NSString_RangeCompare.h"

namespace NSString_RangeCompare {

bool CompareInEnd(const QString& text, const QString& suffix) {
    if (text.size() < suffix.size())
        return false;
    return QStringView(text).right(suffix.size()) == suffix;
}

bool RPathCompare(const QString& text, const QString& other) {
    return text.size() == other.size() && text == other;
}

int CompareString(const QString& text, const QString& other, int count) {
    if (count <= 0)
        return 0;
    // left() of a shorter text is the whole text, so "ab" and "ab" would otherwise pass as equal
    // for a count of 3.
    if (text.size() < count || other.size() < count)
        return -1;
    return QStringView(text).left(count) == QStringView(other).left(count) ? 0 : -1;
}

} // namespace NSString_RangeCompare
