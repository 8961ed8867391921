/*
 * Checks regular expression matching on QString text, both through a compiled matcher object and
 * through static calls that take text and pattern together. Results come back as optionals, so the
 * tests keep three answers apart: no value for no match, an empty string for a match of no
 * characters, and a null string where there is no position to report. Patterns that fail to
 * compile go through the same calls and must end as "no match" plus a trace line.
 */
#include "TSRegExpMatcher.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(TSRegExpMatcher, CapturesGiveTheSharedEmptyStringForGroupsThatTookNoPart) {
    // Entry 0 is the whole match and entry n is group n, so two groups give three entries although
    // just the second alternative matched.
    const std::optional<QStringList> captured = TSRegExpMatcher::substringsCapturedByPattern("b", "(a)|(b)");
    ASSERT_TRUE(captured.has_value());
    ASSERT_EQ(captured->size(), 3);
    EXPECT_EQ(captured->at(0), "b");
    EXPECT_TRUE(captured->at(1).isNull());
    EXPECT_EQ(captured->at(1), TSRegExpMatcher::null());
    EXPECT_EQ(captured->at(2), "b");

    // A group that took part but matched nothing is empty, not the shared empty string.
    const std::optional<QStringList> empty = TSRegExpMatcher::substringsCapturedByPattern("xy", "x()y");
    ASSERT_TRUE(empty.has_value());
    ASSERT_EQ(empty->size(), 2);
    EXPECT_TRUE(empty->at(1).isEmpty());
    EXPECT_FALSE(empty->at(1).isNull());

    EXPECT_FALSE(TSRegExpMatcher::substringsCapturedByPattern("c", "(a)|(b)").has_value());
    EXPECT_TRUE(TSRegExpMatcher::null().isNull());
    EXPECT_EQ(&TSRegExpMatcher::null(), &TSRegExpMatcher::null());
}

// Whatever the program's locale, the text is matched as UTF-8 characters.
TEST(TSRegExpMatcher, MatchesUtf8CharactersCaseInsensitivelyInAnyLocale) {
    // Under "C" the C library's own matcher takes each byte as a character, so the checks below
    // hold there only if matching does not depend on the process's locale.
    for (const char* locale : {"C", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        EXPECT_TRUE(TSRegExpMatcher::matchedByPattern("HELLO world", "hello")) << locale;
        // The two letters differ in their second byte alone, 84 against A4, which folding of ASCII
        // letters would leave unequal.
        EXPECT_TRUE(TSRegExpMatcher::matchedByPattern(QString::fromUtf8("\xC3\x84rger"),
                                                      QString::fromUtf8("\xC3\xA4rger")))
            << locale;
        // The text is one character of two bytes, so a dot between both anchors matches only when
        // it takes the whole character.
        EXPECT_TRUE(TSRegExpMatcher::matchedByPattern(QString::fromUtf8("\xC3\xA9"), "^.$")) << locale;
        EXPECT_EQ(TSRegExpMatcher::substringMatchedByPattern(QString::fromUtf8("na\xC3\xAFve Caf\xC3\xA9!"),
                                                             "caf."),
                  QString::fromUtf8("Caf\xC3\xA9"))
            << locale;
        // The emoji takes four bytes in UTF-8 but two units in a QString, so a match position
        // counted in one form and used in the other would cut the groups in the wrong place.
        const std::optional<QStringList> parts = TSRegExpMatcher::substringsCapturedByPattern(
            QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80.txt"), "^([^/]+)/(.+)\\.TXT$");
        ASSERT_TRUE(parts.has_value()) << locale;
        EXPECT_EQ(*parts, (QStringList{QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80.txt"),
                                       QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"),
                                       QString::fromUtf8("\xF0\x9F\x98\x80")}))
            << locale;
    }
}

TEST(TSRegExpMatcher, MatchedSubstringAndNoMatch) {
    const auto matcher = TSRegExpMatcher::regexWithPattern("[0-9]+");
    ASSERT_TRUE(matcher);
    EXPECT_TRUE(matcher->matchesString("abc 123 456"));
    EXPECT_EQ(matcher->matchedSubstringOfString("abc 123 456"), "123");
    EXPECT_FALSE(matcher->matchesString("abc"));
    EXPECT_FALSE(matcher->matchedSubstringOfString("abc").has_value());
    EXPECT_TRUE(matcher->matchesUtf8("/home/me/file-2.txt"));
    EXPECT_FALSE(matcher->matchesUtf8(nullptr));

    // "x*" matches zero characters at offset 0 of "abc", which is a match and so must not be
    // reported as a missing value.
    const std::optional<QString> empty = TSRegExpMatcher::substringMatchedByPattern("abc", "x*");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->isNull());
}

// The option bits are those of the original platform; glibc numbers REG_NOSUB and REG_NEWLINE
// the other way round.
TEST(TSRegExpMatcher, OptionBitsMapToTheCLibrarysFlags) {
    EXPECT_FALSE(TSRegExpMatcher::matchedByPatternOptions("first\nsecond", "^second", 0));
    EXPECT_TRUE(TSRegExpMatcher::matchedByPatternOptions("first\nsecond", "^second",
                                                         TSRegExpMatcher::NewlineSensitive));
    EXPECT_TRUE(TSRegExpMatcher::matchedByPatternOptions("a\nb", "a.b", 0));
    // A plain 8 stands for newline sensitivity here. Passed unchanged to glibc it would mean
    // REG_NOSUB, the dot would still match the newline, and this check would fail.
    EXPECT_FALSE(TSRegExpMatcher::matchedByPatternOptions("a\nb", "a.b", 8));

    // Without sub-match positions the match is still found, and reports no text of its own.
    const TSRegExpMatcher noPositions("b+", TSRegExpMatcher::NoSubMatches);
    EXPECT_TRUE(noPositions.matchesString("abbc"));
    const std::optional<QString> text = noPositions.matchedSubstringOfString("abbc");
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->isNull());

    // Extended syntax and case folding are always on, whatever the bits say.
    for (int options : {0, 1, 2, 3})
        EXPECT_EQ(TSRegExpMatcher::substringMatchedByPatternOptions("xAAAy", "a{2,}", options), "AAA")
            << options;
}

TEST(TSRegExpMatcher, APatternThatDoesNotCompileIsAFailureNotACrash) {
    TraceCapture trace;
    EXPECT_EQ(TSRegExpMatcher::regexWithPattern("(unclosed"), nullptr);
    EXPECT_TRUE(trace.contains("Could not compile TSRegExp \"(unclosed\": "));

    // The constructor yields an object even for a bad pattern, so callers have to ask isValid(),
    // whereas regexWithPattern gives a null pointer.
    const TSRegExpMatcher broken("a[", 0);
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.errorString().isEmpty());
    EXPECT_FALSE(broken.matchesString("a["));
    EXPECT_FALSE(broken.matchedSubstringOfString("a[").has_value());
    EXPECT_FALSE(broken.capturedSubstringsOfString("a[").has_value());
    EXPECT_FALSE(TSRegExpMatcher::matchedByPattern("x", "*x"));
    EXPECT_FALSE(TSRegExpMatcher::substringsCapturedByPattern("x", "(").has_value());
    // Four different patterns failed to compile above, and each has to leave at least one line.
    EXPECT_GE(trace.lines().size(), 4);
}

TEST(TSRegExpMatcher, EscapedPatternTurnsSearchTextIntoAWildcardPattern) {
    // A star is added at an end that lacks one, "?" becomes "*", and a backslash goes before "\",
    // "|" and "_". The lone "?" gives three stars because its own star comes on top of the two
    // added ones, while "***" already has both ends and stays as it is.
    const std::pair<QString, QString> cases[] = {
        {"abc", "*abc*"},   {"", "*"},          {"*x", "*x*"},  {"a?b", "*a*b*"}, {"a\\b", "*a\\\\b*"},
        {"a|b", "*a\\|b*"}, {"a_b", "*a\\_b*"}, {"***", "***"}, {"?", "***"},
    };
    for (const auto& [text, pattern] : cases)
        EXPECT_EQ(TSRegExpMatcher::escapedPattern(text), pattern) << text.toStdString();
}
