/*
 * Checks that the keys of a dictionary are split, in key order, by whether their value is exactly
 * the text sought.
 */
#include "Filter.h"

#include <gtest/gtest.h>

TEST(Filter, SplitsTheKeysByTheirTextValue) {
    // The number 1 and the dictionary holding "1" land on the other side, because only a value
    // that is itself that text matches.
    const QVariantMap dictionary = {
        {"/a", "1"}, {"/b", "0"}, {"/c", "1"}, {"/d", 1}, {"/e", QString()}, {"/f", QVariantMap{{"x", "1"}}},
    };
    EXPECT_EQ(Filter::allKeysThatContainValue(dictionary, "1"), (QStringList{"/a", "/c"}));
    EXPECT_EQ(Filter::allKeysThatDoNotContainValue(dictionary, "1"), (QStringList{"/b", "/d", "/e", "/f"}));
    EXPECT_EQ(Filter::allKeysThatContainValue(dictionary, "missing"), QStringList{});
    EXPECT_EQ(Filter::allKeysThatDoNotContainValue(dictionary, "missing").size(), dictionary.size());
    EXPECT_TRUE(Filter::allKeysThatContainValue({}, "1").isEmpty());
}
