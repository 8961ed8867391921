/*
 * Runs the string comparisons over tables of inputs, one row per case, and prints the row's texts
 * when a result differs. The first table feeds each pair to both the ending test and the equality
 * test, so a row shows where the two part.
 */
#include "NSString_RangeCompare.h"

#include <gtest/gtest.h>

using namespace NSString_RangeCompare;

TEST(RangeCompare, CompareInEndAndRPathCompare) {
    struct Case {
        QString text;
        QString other;
        bool endsWith;
        bool same;
    };
    // Case counts, and every text ends with the empty one. The accented letter is one UTF-16 unit
    // in a QString, so it matches whole.
    const Case cases[] = {
        {"/a/b/file.txt", "file.txt", true, false},
        {"/a/b/file.txt", "/a/b/file.txt", true, true},
        {"/a/b/file.txt", "File.txt", false, false},
        {"file.txt", "/a/b/file.txt", false, false},
        {"abc", "", true, false},
        {"", "", true, true},
        {"abc", "abd", false, false},
        {QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("\xC3\xA9"), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareInEnd(c.text, c.other), c.endsWith)
            << c.text.toStdString() << " / " << c.other.toStdString();
        EXPECT_EQ(RPathCompare(c.text, c.other), c.same)
            << c.text.toStdString() << " / " << c.other.toStdString();
    }
}

TEST(RangeCompare, CompareStringComparesTheFirstUnits) {
    struct Case {
        QString text;
        QString other;
        int count;
        int result;
    };
    // The -1 means "differs", not "sorts before": "abcdef" against "ab" gives it too. A count past
    // the end is a mismatch even for equal texts ("abc", "abc", 4), and a count of 0 matches
    // anything.
    const Case cases[] = {
        {"abcdef", "abcxyz", 3, 0}, {"abcdef", "abcxyz", 4, -1}, {"abc", "abc", 3, 0}, {"abc", "abc", 4, -1},
        {"ab", "abcdef", 3, -1},    {"abcdef", "ab", 3, -1},     {"", "", 0, 0},       {"x", "y", 0, 0},
        {"ABC", "abc", 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareString(c.text, c.other, c.count), c.result)
            << c.text.toStdString() << " / " << c.other.toStdString() << " / " << c.count;
}
