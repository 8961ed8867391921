// The progress window's figures of the application's backups, as the core hands them to the
// window, from the engines' real output against the stand-in world.
#include "BackupSet.h"
#include "BackupSetSizes.h"
#include "BackupSetTotals.h"
#include "InteractiveBackupFixture.h"
#include "ProgressWindowState.h"
#include "TSUtility.h"

#include <gtest/gtest.h>

namespace {

using namespace InteractiveRuns;

// The seconds of an "hh:mm:ss" text; none for another text.
std::optional<int> secondsOf(const QString& text) {
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return std::nullopt;
    return parts.at(0).toInt() * 3600 + parts.at(1).toInt() * 60 + parts.at(2).toInt();
}

// A backup of a few small files, whether the set's size was measured before the backup or is
// measured while it runs: the window measures the run against the set's size, so the status line
// names it, the percentage ends at the set's files (all of the set but its folder's own entry),
// and the time left is never more than such a run could take. Against an unknown total the same
// run showed a hundredth of a percent, hours left and " Calculating ..." to its end.
TEST_F(InteractiveBackup, AShortBackupsFiguresAreMeasuredAgainstTheSetItSends) {
    const struct {
        const char* name;
        bool measuredBefore;
    } cases[] = {
        {"measured before", true},
        {"measured while it runs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logIn({"classic", false, false, false}, 64);
        const QString folder = world.path(QString("home/alice/Short %1").arg(c.name));
        for (int index = 0; index < 8; ++index)
            world.makeFile(QString("home/alice/Short %1/part %2.bin").arg(c.name).arg(index),
                           randomBytes(32 * 1024));
        if (c.measuredBefore) {
            shell->backupSet().setSelectedFilePaths({folder});
            shell->backupSetSizes().measure({folder}, shell->backupSet().exclusions());
            ASSERT_TRUE(waitFor([&] { return shell->backupSet().totals(0).total > 0; }, 30));
        }
        windows.progressStates.clear();

        const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({folder}, 120);
        ASSERT_TRUE(result) << traceText().toStdString();
        EXPECT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Completed);

        const quint64 setSize = shell->backupSet().totals(0).total;
        EXPECT_GE(setSize, quint64(8 * 32 * 1024));
        const QString setSizeText = TSUtility::formatedFileSizeAsString(QVariant::fromValue(setSize));
        QList<ProgressWindowState> figures;
        for (const ProgressWindowState& state : windows.progressStates)
            if (!state.progressText.isEmpty())
                figures << state;
        ASSERT_FALSE(figures.isEmpty()) << "the window showed the run's figures";
        EXPECT_GE(figures.last().progressText.chopped(1).toDouble(), 95.0)
            << figures.last().progressText.toStdString();
        EXPECT_GE(figures.last().level, 95);
        EXPECT_TRUE(figures.last().transferStatus.contains(" out of " + setSizeText + " ("))
            << figures.last().transferStatus.toStdString() << " against " << setSizeText.toStdString();
        for (const ProgressWindowState& state : figures) {
            const std::optional<int> left = secondsOf(state.estimatedTime);
            if (left) {
                EXPECT_LT(*left, 300)
                    << state.estimatedTime.toStdString() << " at " << state.progressText.toStdString();
            }
        }
        dropShell();
    }
}

// A backup of a set run again finds its files in sync. The records alone reach the set's files
// only, and the window would end short of the whole; from an engine's end on, the files in sync
// count as done, so the window ends showing the whole set.
TEST_F(InteractiveBackup, ABackupOfFilesInSyncEndsShowingTheWholeSet) {
    logIn({"classic", false, false, false}, 64);
    const QString folder = world.path("home/alice/Again");
    for (int index = 0; index < 8; ++index)
        world.makeFile(QString("home/alice/Again/part %1.bin").arg(index), randomBytes(32 * 1024));
    shell->backupSet().setSelectedFilePaths({folder});
    shell->backupSetSizes().measure({folder}, shell->backupSet().exclusions());
    ASSERT_TRUE(waitFor([&] { return shell->backupSet().totals(0).total > 0; }, 30));
    const std::optional<TwoEngineRun::Result> first = backUpToTheEnd({folder}, 120);
    ASSERT_TRUE(first) << traceText().toStdString();
    ASSERT_EQ(first->outcome, TwoEngineRun::Result::Outcome::Completed);
    windows.progressStates.clear();

    const std::optional<TwoEngineRun::Result> again = backUpToTheEnd({folder}, 120);
    ASSERT_TRUE(again) << traceText().toStdString();
    EXPECT_EQ(again->outcome, TwoEngineRun::Result::Outcome::Completed);

    const QString setSizeText =
        TSUtility::formatedFileSizeAsString(QVariant::fromValue(shell->backupSet().totals(0).total));
    QList<ProgressWindowState> figures;
    for (const ProgressWindowState& state : windows.progressStates)
        if (!state.progressText.isEmpty())
            figures << state;
    ASSERT_FALSE(figures.isEmpty()) << "the window showed the run's figures";
    EXPECT_EQ(figures.last().progressText, "100.00%");
    EXPECT_EQ(figures.last().level, 100);
    EXPECT_TRUE(figures.last().transferStatus.startsWith(setSizeText + " out of " + setSizeText + " ("))
        << figures.last().transferStatus.toStdString() << " against " << setSizeText.toStdString();
}

} // namespace
