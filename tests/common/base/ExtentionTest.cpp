/*
 * Covers helpers for dictionaries that map paths to a selected state, a running total of sizes,
 * and a colour. The total outlives a single test, so the tests that use it set it before adding
 * anything.
 */
#include "Extention.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Extention, FilterUnselectedEntriesKeepsOnlySelectedPaths) {
    // Values of several types are read as yes or no. Numbers count when they are not zero, the
    // text " 007" counts despite its blank and zeros, and "-0", the empty text and a dictionary do
    // not.
    const std::pair<QVariant, bool> values[] = {
        {true, true},   {false, false},   {1, true},     {0, false},
        {2.5, true},    {0.0, false},     {"YES", true}, {"NO", false},
        {"true", true}, {"false", false}, {"1", true},   {"0", false},
        {" 007", true}, {"-0", false},    {"", false},   {QVariantMap{}, false},
    };
    QVariantMap selection;
    QStringList expected;
    int index = 0;
    for (const auto& [value, selected] : values) {
        // QVariantMap sorts its keys as text, so the numbers are padded to two digits; otherwise
        // "/path/10" would come before "/path/2" and the order would differ from the expected
        // list.
        const QString path = QString("/path/%1").arg(index++, 2, 10, QChar('0'));
        selection.insert(path, value);
        if (selected)
            expected.append(path);
    }
    Extention::filterUnselectedEntries(selection);
    EXPECT_EQ(selection.keys(), expected);
}

TEST(Extention, SetSizeObjectAddsOnlyNewKeysToTheRunningTotal) {
    Extention::setTotalSizeValue(0);
    QVariantMap sizes;
    Extention::setSizeObject(sizes, 10, "/a");
    Extention::setSizeObject(sizes, 5.5, "/b");
    // The key "/a" is already there, so 99 changes neither its stored 10 nor the total, which
    // stays at 10 + 5.5 = 15.5.
    Extention::setSizeObject(sizes, 99, "/a");
    EXPECT_EQ(sizes.value("/a").toInt(), 10);
    EXPECT_DOUBLE_EQ(Extention::totalSizeValue(), 15.5);

    // The total belongs to the process, not to one dictionary.
    QVariantMap other;
    // A size given as text counts by its number: 15.5 + 2.5 = 18.
    Extention::setSizeObject(other, "2.5", "/a");
    EXPECT_DOUBLE_EQ(Extention::totalSizeValue(), 18);

    Extention::setTotalSizeValue(1);
    EXPECT_DOUBLE_EQ(Extention::totalSizeValue(), 1);
}

TEST(Extention, RunningTotalLosesNoAdditionAcrossThreads) {
    Extention::setTotalSizeValue(0);
    const int threadCount = 8;
    const int perThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. Each thread fills its own dictionary with distinct keys, which leaves the
        // total as the only thing they share: 8 threads times 5000 additions of 1 must give 40000.
        threads.emplace_back([t] {
            QVariantMap own;
            for (int i = 0; i < perThread; ++i)
                Extention::setSizeObject(own, 1, QString("/%1/%2").arg(t).arg(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_DOUBLE_EQ(Extention::totalSizeValue(), double(threadCount * perThread));
}

// Entries are compared by truth value, so "1" equals true. The result keeps the other's form of
// the value, and a key new in the other is reported even when false, while one found only in the
// receiver is not.
TEST(Extention, ModifiedEntriesAreTheOthersChangedTruthValues) {
    struct Case {
        const char* name;
        QVariantMap receiver;
        QVariantMap other;
        QVariantMap expected;
    };
    const QList<Case> cases = {
        {"equal", {{"/a", "1"}, {"/b", true}}, {{"/a", "1"}, {"/b", true}}, {}},
        {"one to zero", {{"/a", "1"}, {"/b", "1"}}, {{"/a", "0"}, {"/b", "1"}}, {{"/a", "0"}}},
        {"same truth in another form", {{"/a", "1"}, {"/b", false}}, {{"/a", true}, {"/b", "0"}}, {}},
        {"new in the other", {}, {{"/a", false}}, {{"/a", false}}},
        {"only in the receiver", {{"/a", "1"}}, {}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Extention::modifiedEntriesInDictionary(test.receiver, test.other), test.expected)
            << test.name;
}

TEST(Extention, TheWarningColourIsLightRed) {
    const QColor color = Extention::lightRedColor();
    EXPECT_EQ(color.red(), 255);
    EXPECT_EQ(color.green(), 128);
    EXPECT_EQ(color.blue(), 23);
    EXPECT_EQ(color.alpha(), 255);
}
