#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <regex.h>

// One compiled POSIX extended regular expression (glibc <regex.h>), always case-insensitive,
// matched against the UTF-8 text of a string. Used for the partial-name exclusions of a backup
// and for tests on paths; the static members are the string helpers built on it.
//
// Compiling and matching always run in the C.UTF-8 character type, whatever the program's
// locale, so that "." is one character, case folding covers all letters, and match offsets
// never split a character.
//
// A pattern that does not compile leaves the matcher invalid (isValid() is false, nothing
// matches, every look-up answers nothing) and writes the trace line
// "Could not compile TSRegExp "<pattern>": <the C library's reason>".
class TSRegExpMatcher {
public:
    // The option bits of the original platform's <regex.h>; they are mapped to glibc's values.
    enum Option {
        ExtendedSyntax = 1,   // always on
        IgnoreCase = 2,       // always on
        NoSubMatches = 4,     // only "does it match" is asked
        NewlineSensitive = 8, // "." and bracket lists do not match a line feed; "^" and "$" match at lines
    };

    TSRegExpMatcher(const QString& pattern, int options);
    ~TSRegExpMatcher();
    TSRegExpMatcher(const TSRegExpMatcher&) = delete;
    TSRegExpMatcher& operator=(const TSRegExpMatcher&) = delete;

    // The shared empty string: a null QString. It stands for a group that took no part in a
    // match, while a group that matched nothing is an empty but non-null string.
    static const QString& null();

    // A new matcher; nullptr when the pattern does not compile.
    static std::unique_ptr<TSRegExpMatcher> regexWithPattern(const QString& pattern);
    static std::unique_ptr<TSRegExpMatcher> regexWithPatternOptions(const QString& pattern, int options);

    bool isValid() const { return mValid; }
    QString errorString() const { return mError; }

    // True when the expression matches somewhere in the text.
    bool matchesString(const QString& text) const;
    // The same for a text that is already bytes (a path as the file system gives it).
    bool matchesUtf8(const char* text) const;
    // The text of the first match; nullopt when there is none. With NoSubMatches the match has
    // no position, and null() is returned for it.
    std::optional<QString> matchedSubstringOfString(const QString& text) const;
    // The whole match followed by one entry per parenthesised group (null() for a group that
    // took no part); nullopt when there is no match.
    std::optional<QStringList> capturedSubstringsOfString(const QString& text) const;

    // String helpers: each makes a matcher with the options (the ones without options pass 0).
    // An invalid pattern gives false or nullopt (and the trace line).
    static bool matchedByPattern(const QString& text, const QString& pattern);
    static bool matchedByPatternOptions(const QString& text, const QString& pattern, int options);
    static std::optional<QString> substringMatchedByPattern(const QString& text, const QString& pattern);
    static std::optional<QString> substringMatchedByPatternOptions(const QString& text,
                                                                   const QString& pattern, int options);
    static std::optional<QStringList> substringsCapturedByPattern(const QString& text,
                                                                  const QString& pattern);
    static std::optional<QStringList> substringsCapturedByPatternOptions(const QString& text,
                                                                         const QString& pattern, int options);

    // A user's search text as a wildcard pattern: wrapped in "*", "**" made "*", "?" made "*",
    // backslashes doubled, "|" and "_" preceded by a backslash.
    static QString escapedPattern(const QString& text);

private:
    bool execute(const QByteArray& utf8, size_t count, regmatch_t* positions) const;

    regex_t mRegex{};
    bool mValid = false;
    QString mError;
};
