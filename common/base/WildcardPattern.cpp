#include "WildcardPattern.h"

#include <QVarLengthArray>

namespace {

// "*" any run of characters, "?" one character, anything else itself; both sides are already
// case-folded. Backtracks only to the last star, so the cost stays text length x pattern length.
bool wildcardMatches(const uint* text, qsizetype textSize, const QList<uint>& pattern) {
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype textAtStar = 0;
    while (t < textSize) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            textAtStar = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            p = starAt + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

WildcardPattern::WildcardPattern(const QString& pattern) : mNull(pattern.isNull()) {
    QString wildcard = pattern;
    if (!wildcard.contains('*') && !wildcard.contains('?'))
        wildcard = "*" + wildcard + "*";
    if (pattern != "?")
        wildcard.prepend('*');
    mFolded = wildcard.toCaseFolded().toUcs4();
}

// Most names are ASCII, whose folding is its lower case: they are folded into a buffer on the
// stack, as a name is matched once and thrown away.
bool WildcardPattern::matches(const QString& text) const {
    if (mNull)
        return false;
    QVarLengthArray<uint, 512> folded(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text.at(index).unicode();
        if (unit >= 0x80) {
            const QList<uint> unicode = text.toCaseFolded().toUcs4();
            return wildcardMatches(unicode.constData(), unicode.size(), mFolded);
        }
        folded[index] = unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
    }
    return wildcardMatches(folded.constData(), folded.size(), mFolded);
}
