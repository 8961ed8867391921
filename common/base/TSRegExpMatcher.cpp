/*
 * Compiles a pattern once with regcomp() and runs regexec() over the UTF-8 bytes of a text,
 * turning the byte offsets it reports back into strings. The constructor records whether compiling
 * worked, and that flag decides whether execute() may run and whether the destructor has anything
 * to free. The matching methods all go through execute() and differ only in how many positions
 * they ask for and what they make of them. The static helpers build a matcher for a single call,
 * so a pattern tested often is cheaper to keep as an object.
 */
#include "TSRegExpMatcher.h"

#include "TraceSink.h"

#include <QByteArray>

#include <locale.h>
#include <vector>

namespace {

// The regular-expression code of the C library reads the character type of the calling
// thread's locale, both when compiling and when matching.
class Utf8CharacterType {
public:
    Utf8CharacterType() {
        // Created at the first use and kept for the life of the process, since several threads may
        // have it installed at once. If the C library has no such locale, mPrevious stays null and
        // the thread keeps the locale it had.
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            mPrevious = uselocale(utf8);
    }
    // A thread without a locale of its own gets LC_GLOBAL_LOCALE back from uselocale(), which is
    // not null, so it is restored as well.
    ~Utf8CharacterType() {
        if (mPrevious)
            uselocale(mPrevious);
    }
    // A copy would restore the thread's locale a second time, possibly after another one was
    // installed.
    Utf8CharacterType(const Utf8CharacterType&) = delete;
    Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;

private:
    locale_t mPrevious = locale_t(nullptr);
};

int glibcFlags(int options) {
    // Both flags are set whatever the options say, so options 0 and 3 compile alike; 12 adds
    // REG_NOSUB and REG_NEWLINE.
    int flags = REG_EXTENDED | REG_ICASE;
    if (options & TSRegExpMatcher::NoSubMatches)
        flags |= REG_NOSUB;
    if (options & TSRegExpMatcher::NewlineSensitive)
        flags |= REG_NEWLINE;
    return flags;
}

// The text of a byte range of the matched UTF-8; a group that took part but matched nothing is
// an empty string that is not null.
QString matchedText(const QByteArray& utf8, const regmatch_t& position) {
    // The offsets are still -1 when the group took no part or when the expression was compiled
    // with REG_NOSUB.
    if (position.rm_so < 0 || position.rm_eo < position.rm_so)
        return TSRegExpMatcher::null();
    const QString text =
        QString::fromUtf8(utf8.constData() + position.rm_so, position.rm_eo - position.rm_so);
    return text.isNull() ? QString("") : text;
}

} // namespace

TSRegExpMatcher::TSRegExpMatcher(const QString& pattern, int options) {
    const QByteArray utf8 = pattern.toUtf8();
    // Must stay alive until regcomp() has returned; its destructor then gives the thread its own
    // locale back.
    const Utf8CharacterType characterType;
    const int result = regcomp(&mRegex, utf8.constData(), glibcFlags(options));
    mValid = result == 0;
    if (mValid)
        return;
    char reason[256] = {};
    regerror(result, &mRegex, reason, sizeof reason);
    mError = QString::fromUtf8(reason);
    TraceSink::trace(QString("Could not compile TSRegExp \"%1\": %2").arg(pattern, mError));
}

TSRegExpMatcher::~TSRegExpMatcher() {
    // regfree() may only be given an expression that regcomp() accepted.
    if (mValid)
        regfree(&mRegex);
}

const QString& TSRegExpMatcher::null() {
    static const QString shared;
    return shared;
}

std::unique_ptr<TSRegExpMatcher> TSRegExpMatcher::regexWithPattern(const QString& pattern) {
    return regexWithPatternOptions(pattern, 0);
}

std::unique_ptr<TSRegExpMatcher> TSRegExpMatcher::regexWithPatternOptions(const QString& pattern,
                                                                          int options) {
    auto matcher = std::make_unique<TSRegExpMatcher>(pattern, options);
    if (!matcher->isValid())
        return nullptr;
    return matcher;
}

bool TSRegExpMatcher::execute(const QByteArray& utf8, size_t count, regmatch_t* positions) const {
    if (!mValid)
        return false;
    // With REG_NOSUB regexec() leaves the array alone, so without this the callers would read
    // uninitialised offsets.
    for (size_t i = 0; i < count; ++i)
        positions[i] = {-1, -1};
    const Utf8CharacterType characterType;
    // The text ends at its first NUL byte, as regexec() is given no length.
    return regexec(&mRegex, utf8.constData(), count, positions, 0) == 0;
}

bool TSRegExpMatcher::matchesString(const QString& text) const {
    return execute(text.toUtf8(), 0, nullptr);
}

bool TSRegExpMatcher::matchesUtf8(const char* text) const {
    // The bytes are used in place, not copied; the terminator that regexec() looks for is the
    // caller's own.
    return text && execute(QByteArray::fromRawData(text, qstrlen(text)), 0, nullptr);
}

std::optional<QString> TSRegExpMatcher::matchedSubstringOfString(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    regmatch_t whole;
    if (!execute(utf8, 1, &whole))
        return std::nullopt;
    return matchedText(utf8, whole);
}

std::optional<QStringList> TSRegExpMatcher::capturedSubstringsOfString(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    // Entry 0 is the whole match and the groups follow by opening parenthesis: "(a)|(b)" on "b"
    // gives "b", null(), "b". An invalid matcher has no group count to read, so one entry is
    // enough until execute() refuses.
    std::vector<regmatch_t> positions(mValid ? mRegex.re_nsub + 1 : 1);
    if (!execute(utf8, positions.size(), positions.data()))
        return std::nullopt;
    QStringList captured;
    captured.reserve(positions.size());
    for (const regmatch_t& position : positions)
        captured.append(matchedText(utf8, position));
    return captured;
}

bool TSRegExpMatcher::matchedByPattern(const QString& text, const QString& pattern) {
    return matchedByPatternOptions(text, pattern, 0);
}

bool TSRegExpMatcher::matchedByPatternOptions(const QString& text, const QString& pattern, int options) {
    // Only yes or no is wanted, so the C library is spared recording positions.
    return TSRegExpMatcher(pattern, options | NoSubMatches).matchesString(text);
}

std::optional<QString> TSRegExpMatcher::substringMatchedByPattern(const QString& text,
                                                                  const QString& pattern) {
    return substringMatchedByPatternOptions(text, pattern, 0);
}

std::optional<QString>
TSRegExpMatcher::substringMatchedByPatternOptions(const QString& text, const QString& pattern, int options) {
    return TSRegExpMatcher(pattern, options).matchedSubstringOfString(text);
}

std::optional<QStringList> TSRegExpMatcher::substringsCapturedByPattern(const QString& text,
                                                                        const QString& pattern) {
    return substringsCapturedByPatternOptions(text, pattern, 0);
}

std::optional<QStringList> TSRegExpMatcher::substringsCapturedByPatternOptions(const QString& text,
                                                                               const QString& pattern,
                                                                               int options) {
    return TSRegExpMatcher(pattern, options).capturedSubstringsOfString(text);
}

QString TSRegExpMatcher::escapedPattern(const QString& text) {
    QString pattern = "*" + text + "*";
    pattern.replace("**", "*");
    pattern.replace("?", "*");
    // Has to come before the next two replacements, or the backslashes they add would be doubled
    // too. "a?b_c" becomes "*a*b\_c*", and an empty text becomes "*".
    pattern.replace("\\", "\\\\");
    pattern.replace("|", "\\|");
    pattern.replace("_", "\\_");
    return pattern;
}
