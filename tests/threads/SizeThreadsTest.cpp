#include "BackupSet.h"
#include "BackupSetSizes.h"
#include "BackupSetTotals.h"
#include "DiskUsage.h"
#include "QuietBackupSetServices.h"
#include "RunSizeCalculation.h"
#include "ShellFlags.h"
#include "TempRoot.h"
#include "TestApplication.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using DiskUsage::du;
using DiskUsage::writeFile;

constexpr int kThreads = 8;
constexpr quint64 kMarker = quint64(RunSizeCalculation::kSizeCalculation);

} // namespace

// Eight measurements walk their folders at once while the user keeps changing the selection: the
// sizes reach the set on the main thread only, and once the selection rests every folder of it
// holds du's count and the total is theirs. Built with the thread sanitizer, this
// is where a size handed over without a lock would show.
TEST(SizeThreads, EightMeasurementsWhileTheSelectionChanges) {
    testApplication();
    TempRoot root;
    QStringList folders;
    for (int folder = 0; folder < kThreads * 2; ++folder) {
        const QString path = root.path(QString("set/folder%1").arg(folder));
        for (int file = 0; file < 40; ++file)
            writeFile(path + QString("/deeper%1/file%2").arg(file % 4).arg(file), 100 + folder * 10 + file);
        folders << path;
    }
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set(services, flags);
    std::vector<std::unique_ptr<BackupSetSizes>> measurements;
    for (int thread = 0; thread < kThreads; ++thread)
        measurements.push_back(std::make_unique<BackupSetSizes>(
            [&set](const QString& path, quint64 bytes) { set.sizeMeasured(path, bytes); }));

    QStringList selection;
    for (int round = 0; round < 6; ++round) {
        selection = folders.mid(round % 3, kThreads * 2 - 3);
        set.setSelectedFilePaths(selection);
        for (int thread = 0; thread < kThreads; ++thread)
            measurements[thread]->measure(selection.mid(thread * 2 % selection.size(), 2), ExclusionRules());
        QCoreApplication::processEvents();
    }
    const auto allMeasured = [&] {
        for (const QString& path : selection)
            if (set.backupsetTableDict().value(path, kMarker).toULongLong() == kMarker)
                return false;
        return true;
    };
    for (int thread = 0; thread < kThreads; ++thread)
        measurements[thread]->measure(selection.mid(thread * 2, 2), ExclusionRules());
    ASSERT_TRUE(QTest::qWaitFor(allMeasured, TestTime::scaled(120000)));
    for (const std::unique_ptr<BackupSetSizes>& measurement : measurements)
        measurement->waitUntilDone();
    QCoreApplication::processEvents();
    quint64 total = 0;
    for (const QString& path : selection) {
        const quint64 counted = du({"-sb"}, path);
        EXPECT_EQ(set.backupsetTableDict().value(path).toULongLong(), counted) << path.toStdString();
        total += counted;
    }
    EXPECT_EQ(set.totals(1).total, total);
}
