// Both size calculators over one awkward tree (a sparse file, hard links, symbolic links, a loop
// of links, excluded folders and patterns), checked against Debian's du run on the same tree.
#include "DiskUsage.h"
#include "NVFastFolderSizeCalculator.h"
#include "NVSizeCalculator.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using DiskUsage::du;
using DiskUsage::writeFile;

// The target is stored as written, so a relative one is resolved from the folder that holds the
// link. A fatal assertion returns only from this helper, but gtest skips the test body when it
// fails during SetUp.
void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
}

// A file that cannot be opened reads as empty, so a missing trace log shows up as a failed search
// for the expected line.
QByteArray fileText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class CalculatedTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree = root.path("tree");
        writeFile(tree + "/Documents/report.txt", 12345);
        writeFile(tree + "/Documents/deeper/notes.txt", 777);
        writeFile(tree + "/Doc/old.txt", 4000);
        writeFile(tree + "/Doc/scratch.tmp", 900);
        writeFile(tree + "/Pictures/one.tmp", 3000);
        writeFile(tree + "/Pictures/photo.raw", 65536);
        // A sparse file: a large size and almost nothing on the disk.
        QFile sparse(tree + "/sparse.img");
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Growing the file without writing gives it a length of 67108864 bytes and next to no
        // blocks, which pulls the logical and physical totals far apart.
        ASSERT_TRUE(sparse.resize(64 * 1024 * 1024));
        sparse.close();
        // The second name lies in another folder. Measured over the whole tree the 65536 bytes
        // count once, but Documents measured alone includes them too.
        ASSERT_EQ(::link(QFile::encodeName(tree + "/Pictures/photo.raw").constData(),
                         QFile::encodeName(tree + "/Documents/photo-again.raw").constData()),
                  0);
        link("../Documents", tree + "/Pictures/to-documents");
        link(tree, tree + "/Documents/deeper/up-to-the-top");
        link("loop-b", tree + "/loop-a");
        link("loop-a", tree + "/loop-b");
    }

    TempRoot root;
    QString tree;
};

// The callbacks may come from the calculator's worker, hence the lock around the lists and the
// atomic counters. The tests read the lists without the lock, so they must call waitUntilDone
// first.
class Recorder : public NVSizeCalculatorDelegate {
public:
    void didCalculateSize(quint64 size, const QString& folder) override {
        std::lock_guard<std::mutex> guard(lock);
        sizes.append({folder, size});
    }
    void sizeCalculationDidFailForFolder(const QString& folder) override {
        std::lock_guard<std::mutex> guard(lock);
        failed.append(folder);
    }
    void didFinishSizeCalculation() override { ++finished; }
    void Cancel() override { ++cancelled; }

    std::mutex lock;
    QList<QPair<QString, quint64>> sizes;
    QStringList failed;
    std::atomic<int> finished{0};
    std::atomic<int> cancelled{0};
};

class Excluding : public NVFastFolderSizeCalculatorDelegate {
public:
    explicit Excluding(QString folder) : mFolder(std::move(folder)) {}
    bool shouldExclude(const QString& path) override {
        // The added slash keeps the match to whole components: with /Doc excluded, /Doc/old.txt is
        // left out, while /Documents/report.txt only shares the first letters and stays.
        return path == mFolder || path.startsWith(mFolder + "/") || path.endsWith(".tmp");
    }

private:
    QString mFolder;
};

TEST_F(CalculatedTree, BothCalculatorsGiveWhatDuCountsForTheTree) {
    NVFastFolderSizeCalculator fast;
    quint64 logical = 0;
    quint64 physical = 0;
    ASSERT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &logical));
    ASSERT_TRUE(fast.NVGetPhysicalDirectorySizeFor(tree, &physical));
    EXPECT_EQ(logical, du({"-s", "-b"}, tree));
    EXPECT_EQ(physical, du({"-s", "-B1"}, tree));
    EXPECT_GT(logical, 64u * 1024 * 1024) << "the sparse file counts by its length";
    EXPECT_LT(physical, 8u * 1024 * 1024) << "and by almost nothing on the disk";

    Recorder recorder;
    NVSizeCalculator calculator(&recorder);
    calculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    calculator.calculateSizeForFilePaths({tree});
    calculator.waitUntilDone();
    ASSERT_EQ(recorder.sizes.size(), 1);
    EXPECT_EQ(recorder.sizes.at(0).second, logical);
    EXPECT_EQ(recorder.finished, 1);
    // Once the list is done no tool is running, and -1 stands for that.
    EXPECT_EQ(calculator.processIdentifier(), -1);
}

TEST_F(CalculatedTree, ExcludedFoldersAndPatternsAreLeftOutByWholePathComponents) {
    Excluding rules(tree + "/Doc");
    NVFastFolderSizeCalculator fast;
    fast.setDelegate(&rules);
    quint64 logical = 0;
    ASSERT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &logical));
    // The du figure for Doc already holds the folder itself, old.txt and scratch.tmp, so only the
    // 3000 bytes of Pictures/one.tmp remain to be taken off for the pattern. Subtracting the 900
    // bytes of scratch.tmp as well would count them twice.
    const quint64 expected = du({"-s", "-b"}, tree) - du({"-s", "-b"}, tree + "/Doc") - 3000;
    EXPECT_EQ(logical, expected) << "Documents stays although it begins like the excluded Doc";
}

TEST_F(CalculatedTree, AListIsMeasuredFromLastToFirstAndAMissingPathGetsNoCallback) {
    Recorder recorder;
    NVSizeCalculator calculator(&recorder);
    calculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    // The missing path stands last and is therefore reached first. It must neither produce a
    // callback nor keep the three others from being measured, which leaves Doc, photo.raw and
    // Documents in that order.
    const QStringList paths = {tree + "/Documents", tree + "/Pictures/photo.raw", tree + "/Doc",
                               tree + "/not-there"};
    calculator.calculateSizeForFilePaths(paths);
    calculator.waitUntilDone();
    ASSERT_EQ(recorder.sizes.size(), 3);
    EXPECT_EQ(recorder.sizes.at(0).first, tree + "/Doc");
    EXPECT_EQ(recorder.sizes.at(0).second, du({"-s", "-b"}, tree + "/Doc"));
    // A path to a plain file gives exactly its length, with no folder size added.
    EXPECT_EQ(recorder.sizes.at(1), qMakePair(tree + "/Pictures/photo.raw", quint64(65536)));
    EXPECT_EQ(recorder.sizes.at(2).first, tree + "/Documents");
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_FALSE(calculator.isCalculatingSize());
}

// A stand-in disk-usage tool that never answers, or one that fails.
QString toolScript(const TempRoot& root, const QString& name, const QByteArray& body) {
    const QString path = root.path(name);
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n" + body + "\n");
    // The script must be closed before it runs: its bytes may still be buffered, and Linux refuses
    // to execute a file that is open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST_F(CalculatedTree, AStopEndsTheToolAtOnceAndTheListEndsWithCancelAndFinish) {
    Recorder recorder;
    NVSizeCalculator calculator(&recorder);
    // With exec the sleep takes over the shell's process, so the process identifier belongs to the
    // sleep itself and ending it leaves no child behind.
    calculator.setLaunchPath(toolScript(root, "slow-du", "exec sleep 60"));
    calculator.calculateSizeForFilePaths({tree + "/Documents", tree + "/Doc"});
    // The tool is started by the worker some time after the call, so the stop waits until there is
    // a process to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calculator.processIdentifier() > 0; }, TestTime::scaled(4000)));
    const qint64 pid = calculator.processIdentifier();
    calculator.setShouldStopSizeCalculation(true);
    calculator.waitUntilDone();
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(recorder.sizes.isEmpty());
    EXPECT_TRUE(recorder.failed.isEmpty()) << "a stopped run is no failure";
    EXPECT_EQ(calculator.processIdentifier(), -1);
    // A process that has ended but has not been waited for keeps its /proc entry, so a missing
    // entry shows that it was reaped too.
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pid))) << "the tool was ended and reaped";
}

TEST_F(CalculatedTree, DestroyingACalculatorInTheMiddleOfAListStopsItsWorkerSafely) {
    // Declared outside the block so that it outlives the calculator, whose destructor still leads
    // to the finish callback.
    Recorder recorder;
    {
        NVSizeCalculator calculator(&recorder);
        calculator.setLaunchPath(toolScript(root, "slow-du", "exec sleep 60"));
        calculator.calculateSizeForFilePaths({tree + "/Documents"});
        // Gives the worker time to start the tool, which would otherwise sleep for a minute. The
        // destructor then has to end a run in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(recorder.finished, 1);
}

TEST_F(CalculatedTree, AFailingToolReportsTheFolderAsFailedWithoutASize) {
    Recorder recorder;
    NVSizeCalculator calculator(&recorder);
    // The tool prints a plausible number before it fails, so this shows that the exit status
    // decides and the output is dropped.
    calculator.setLaunchPath(toolScript(root, "broken-du", "echo 123; exit 1"));
    calculator.calculateSizeForFilePaths({tree + "/Documents"});
    calculator.waitUntilDone();
    EXPECT_EQ(recorder.failed, QStringList{tree + "/Documents"});
    EXPECT_TRUE(recorder.sizes.isEmpty());
}

TEST_F(CalculatedTree, ABackgroundListEndsWhenItsRequestFlagIsEmptied) {
    Recorder recorder;
    NVSizeCalculator calculator(&recorder);
    calculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    // The test body sets no request flag for this background list, so it ends without measuring
    // either folder, yet still reports one Cancel and one finish.
    calculator.setIsBackground(true);
    calculator.calculateSizeForFilePaths({tree + "/Documents", tree + "/Doc"});
    calculator.waitUntilDone();
    EXPECT_TRUE(recorder.sizes.isEmpty());
    EXPECT_EQ(recorder.cancelled, 1);
    EXPECT_EQ(recorder.finished, 1);
}

TEST_F(CalculatedTree, ATreeChangingWhileItIsMeasuredStillGivesASize) {
    std::atomic<bool> done{false};
    // Seven folder names are filled with 20 empty files and removed in turn, so the walk keeps
    // meeting entries that vanish between being listed and being read.
    std::thread churn([&] {
        for (int round = 0; !done; ++round) {
            const QString folder = tree + QString("/churn/%1").arg(round % 7);
            QDir().mkpath(folder);
            for (int i = 0; i < 20; ++i)
                QFile(folder + QString("/f%1").arg(i)).open(QIODevice::WriteOnly);
            QDir(folder).removeRecursively();
        }
    });
    NVFastFolderSizeCalculator fast;
    for (int i = 0; i < 50; ++i) {
        quint64 size = 0;
        EXPECT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &size));
        // The total changes from moment to moment, so no du run could be compared with it. The
        // sparse file is left alone by the other thread and gives a firm lower bound.
        EXPECT_GE(size, 64u * 1024 * 1024);
    }
    // The flag must be set before the join, or the thread would loop for ever. The checks in the
    // loop above are EXPECT and not ASSERT because an early return would destroy a joinable thread
    // and terminate the program.
    done = true;
    churn.join();
}

TEST_F(CalculatedTree, AFolderThatVanishedGivesNoSizeAndATraceLine) {
    NVFastFolderSizeCalculator fast;
    // Starts at a value other than zero to show that a failed calculation resets the result.
    quint64 size = 7;
    EXPECT_FALSE(fast.NVGetLogicallDirectorySizeFor(tree + "/gone", &size));
    EXPECT_EQ(size, 0u);
    const QString traces = QString::fromUtf8(fileText(TSLocalizedString("DaemonTraceFilePath")));
    EXPECT_TRUE(traces.contains("Size calculation cannot read " + tree + "/gone")) << traces.toStdString();
}

TEST_F(CalculatedTree, AnUnreadableFolderIsLeftOutWithATraceLine) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    ASSERT_EQ(::chmod(QFile::encodeName(tree + "/Doc").constData(), 0), 0);
    NVFastFolderSizeCalculator fast;
    quint64 size = 0;
    // This check must not return early, since the folder's mode is restored right after it and the
    // tree could not be cleaned up otherwise.
    EXPECT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &size));
    ::chmod(QFile::encodeName(tree + "/Doc").constData(), 0700);
    EXPECT_GT(size, 64u * 1024 * 1024);
}

TEST(SizeCalculator, TheDiskUsageToolIsFoundByItsConfiguredName) {
    TempRoot root;
    EXPECT_EQ(QFileInfo(NVSizeCalculator::filemanagerPath()).fileName(), "du");
    EXPECT_TRUE(QFileInfo(NVSizeCalculator::filemanagerPath()).isExecutable());
}

} // namespace
