/*
 * Checks how the sizes of the selected paths are measured and added up. BackupSetSizes reports
 * each path through a callback, first with a marker while a worker is busy and later with the byte
 * count, which arrives through the event loop. BackupSetTotals then sums such a map against the
 * quota, leaving the marker out. Folder results are compared with what du says about the same
 * tree.
 */
#include "BackupSetSizes.h"
#include "BackupSet.h"
#include "BackupSetTotals.h"
#include "DiskUsage.h"
#include "QuietBackupSetServices.h"
#include "RunSizeCalculation.h"
#include "ShellWorld.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using DiskUsage::du;
using DiskUsage::writeFile;

// The same unsigned type as the sizes in the callback, so it can be compared with them directly.
// It is a state and not a number of bytes: adding it to a total would give nonsense.
constexpr quint64 kMarker = quint64(RunSizeCalculation::kSizeCalculation);

} // namespace

TEST(BackupSetTotals, TheTotalWalksTheWholeSelectionAndMeasuresItAgainstTheQuota) {
    struct Case {
        const char* name;
        QVariantMap sizes;
        double quotaMegabytes;
        quint64 total;
        double percentage;
        bool white;
    };
    // The level is the total divided by the quota in bytes. With 1 MB, or 1048576 bytes, 1024
    // bytes give 100/1024, about 0.098 percent. For 3 MB against 2 MB the quotient would be 150,
    // which is held at 100, and the text turns white.
    const Case cases[] = {
        {"a size still measured adds nothing", {{"/a", kMarker}, {"/b", 1024}}, 1, 1024, 100.0 / 1024, false},
        {"a later path counts while an earlier one is measured",
         {{"/a", kMarker}, {"/c", 5}},
         1,
         5,
         5.0 / 1048576 * 100,
         false},
        {"no quota leaves the level at 0", {{"/a", 2048}}, 0, 2048, 0, false},
        {"over the quota fills the level", {{"/a", 3 << 20}}, 2, 3 << 20, 100, true},
        {"a path not selected counts nothing", {{"/elsewhere", 99}}, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The selection is the same in each case, so a selected path that is missing from the
        // sizes, such as "/c" in the first one, has to count as nothing too.
        const BackupSetTotals totals =
            BackupSetTotals::compute({"/a", "/b", "/c"}, c.sizes, c.quotaMegabytes);
        EXPECT_EQ(totals.total, c.total) << c.name;
        EXPECT_DOUBLE_EQ(totals.percentage, c.percentage) << c.name;
        EXPECT_EQ(totals.whiteText, c.white) << c.name;
        EXPECT_EQ(totals.text.isEmpty(), c.total == 0) << c.name;
    }
}

TEST(BackupSetSizes, ALateSizeOfARemovedPathChangesNothing) {
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set(services, flags);
    set.setSelectedFilePaths({"/a", "/b"});
    set.sizeMeasured("/a", 10);
    set.setSelectedFilePaths({"/a"});
    // The answer for "/b" comes after it left the selection. Were it accepted, the total would be
    // 1010 instead of 10.
    set.sizeMeasured("/b", 1000);
    EXPECT_FALSE(set.backupsetTableDict().contains("/b"));
    EXPECT_EQ(set.totals(1).total, 10u);
}

// The table's sizes: "/" its used space at once, an excluded path 0, the rest measured in the
// background and handed over on the main thread.
TEST(BackupSetSizes, TheSelectionIsMeasuredInTheBackground) {
    appCoreTestApp();
    TempRoot root;
    const QString set = root.path("set");
    writeFile(set + "/Documents/report.txt", 12000);
    writeFile(set + "/Documents/deeper/notes.txt", 700);
    writeFile(set + "/Doc/old.txt", 5000);
    writeFile(set + "/photo.raw", 65536);
    // Declared before the measurement that writes into it through the callback, so it is also
    // destroyed after it.
    QVariantMap sizes;
    BackupSetSizes measurement([&](const QString& path, quint64 bytes) { sizes.insert(path, bytes); });
    ExclusionRules::Lists lists;
    // "Doc" is also the beginning of "Documents". Excluding the one must not catch the other,
    // which a plain comparison of prefixes would do.
    lists.user = {{set + "/Doc", true}};
    measurement.measure({"/", set + "/Doc", set + "/Documents", set + "/photo.raw"}, ExclusionRules(lists));
    // Other programs write to the disk meanwhile: the used space is compared roughly.
    const double used = double(TSUtility::volumeUsedSpace("/"));
    // A tolerance of one twentieth, or 5 percent, of the used space.
    EXPECT_NEAR(sizes.value("/").toDouble(), used, used / 20);
    EXPECT_EQ(sizes.value(set + "/Doc").toULongLong(), 0u);
    // The event loop has not run since measure(), so the worker's result cannot have been handed
    // over yet and the marker still stands.
    EXPECT_EQ(sizes.value(set + "/Documents").toULongLong(), kMarker);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sizes.value(set + "/Documents").toULongLong() != kMarker &&
                   sizes.value(set + "/photo.raw").toULongLong() != kMarker;
        },
        TestTime::scaled(60000)));
    EXPECT_EQ(sizes.value(set + "/Documents").toULongLong(), du({"-sb"}, set + "/Documents"));
    EXPECT_EQ(sizes.value(set + "/photo.raw").toULongLong(), 65536u);
}

// A folder of the set counts nothing of what the rules leave out inside it: a backup of it sends
// none of that.
TEST(BackupSetSizes, WhatIsExcludedInsideAFolderCountsNothing) {
    appCoreTestApp();
    TempRoot root;
    const QString set = root.path("set");
    writeFile(set + "/Projects/small.txt", 10000);
    writeFile(set + "/Projects/Big/large.bin", 300000);
    writeFile(set + "/Projects/cache.tmp", 40000);
    QVariantMap sizes;
    BackupSetSizes measurement([&](const QString& path, quint64 bytes) { sizes.insert(path, bytes); });
    ExclusionRules::Lists lists;
    lists.user = {{set + "/Projects/Big", true}};
    lists.partialNames = {{"*.tmp", true}};
    measurement.measure({set + "/Projects"}, ExclusionRules(lists));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.value(set + "/Projects").toULongLong() != kMarker; },
                                TestTime::scaled(60000)));
    measurement.waitUntilDone();
    // Big is taken off as a whole folder and cache.tmp by its 40000 bytes, since it is excluded by
    // a name pattern and not by its path.
    EXPECT_EQ(sizes.value(set + "/Projects").toULongLong(),
              du({"-sb"}, set + "/Projects") - du({"-sb"}, set + "/Projects/Big") - 40000);
}

// A new measurement drops what the earlier one still had to say.
TEST(BackupSetSizes, AStoppedMeasurementSaysNothingMore) {
    appCoreTestApp();
    TempRoot root;
    const QString set = root.path("set");
    // Fifty files give the first measurement some work, so that the second can start while it is
    // still going on.
    for (int i = 0; i < 50; ++i)
        writeFile(set + QString("/Many/f%1").arg(i), 100);
    writeFile(set + "/one.txt", 10);
    QStringList told;
    BackupSetSizes measurement([&](const QString& path, quint64 bytes) {
        // The marker is skipped because the first measurement may rightly report it at once; only
        // a finished size for Many would be wrong.
        if (bytes != kMarker)
            told << path;
    });
    measurement.measure({set + "/Many"}, ExclusionRules());
    measurement.measure({set + "/one.txt"}, ExclusionRules());
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.contains(set + "/one.txt"); }, TestTime::scaled(60000)));
    // The worker is finished and the remaining events are delivered before the check, so a late
    // result would have shown up by then.
    measurement.waitUntilDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(told.contains(set + "/Many"));
}
