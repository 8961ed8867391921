// The fast calculator's walk on one thread and on several, against du -s -b (and du -s -B1 for
// the physical size) on the same trees: hard links, symbolic links, empty folders, a tree deeper
// than the longest path the system opens, unreadable folders; and a walk its delegate stops.
#include "DiskUsage.h"
#include "NVFastFolderSizeCalculator.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DiskUsage::du;
using DiskUsage::writeFile;

// No limit, one thread, and more threads than this machine may have.
constexpr int kThreadLimits[] = {0, 1, 8};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

void hardLink(const QString& existing, const QString& name) {
    QDir().mkpath(QFileInfo(name).path());
    ASSERT_EQ(::link(encoded(existing).constData(), encoded(name).constData()), 0);
}

void symbolicLink(const QByteArray& target, const QString& name) {
    ASSERT_EQ(::symlink(target.constData(), encoded(name).constData()), 0);
}

struct Sizes {
    quint64 logical = 0;
    quint64 physical = 0;
};

Sizes fastSizes(const QString& tree, int threads) {
    NVFastFolderSizeCalculator fast;
    fast.setThreadLimit(threads);
    Sizes sizes;
    EXPECT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &sizes.logical));
    EXPECT_TRUE(fast.NVGetPhysicalDirectorySizeFor(tree, &sizes.physical));
    return sizes;
}

void expectWhatDuCounts(const QString& tree) {
    const quint64 logical = du({"-s", "-b"}, tree);
    const quint64 physical = du({"-s", "-B1"}, tree);
    ASSERT_GT(logical, 0u);
    for (int threads : kThreadLimits) {
        SCOPED_TRACE(QString("thread limit %1").arg(threads).toStdString());
        const Sizes sizes = fastSizes(tree, threads);
        EXPECT_EQ(sizes.logical, logical);
        EXPECT_EQ(sizes.physical, physical);
    }
}

// Hard links inside one folder, across many sibling folders that different threads read, and
// to a file whose other name lies outside the tree.
void makeHardLinks(const QString& tree, const QString& outside) {
    for (int f = 0; f < 6; ++f)
        writeFile(tree + QString("/originals/file-%1").arg(f), 1000 + f * 37);
    hardLink(tree + "/originals/file-0", tree + "/originals/again-0");
    for (int branch = 0; branch < 24; ++branch)
        for (int f = 0; f < 6; ++f)
            hardLink(tree + QString("/originals/file-%1").arg(f),
                     tree + QString("/branch-%1/deeper/link-%2").arg(branch).arg(f));
    writeFile(outside + "/shared", 4321);
    hardLink(outside + "/shared", tree + "/inside-name");
}

// Links to a file, to a folder, to the top by an absolute path, to nothing, to each other; a
// long target; and a named pipe.
void makeSymbolicLinks(const QString& tree, const QString&) {
    writeFile(tree + "/target.txt", 5000);
    writeFile(tree + "/folder/inside.txt", 7000);
    symbolicLink("target.txt", tree + "/to-file");
    symbolicLink("folder", tree + "/to-folder");
    symbolicLink(encoded(tree), tree + "/folder/to-top");
    symbolicLink("missing", tree + "/dangling");
    symbolicLink("loop-b", tree + "/loop-a");
    symbolicLink("loop-a", tree + "/loop-b");
    symbolicLink(QByteArray(300, 'n'), tree + "/long-target");
    ASSERT_EQ(::mkfifo(encoded(tree + "/pipe").constData(), 0600), 0);
}

void makeEmptyFolders(const QString& tree, const QString&) {
    QDir().mkpath(tree + "/a/b/c/d/e");
    for (int i = 0; i < 50; ++i)
        QDir().mkpath(tree + QString("/siblings/empty-%1").arg(i));
    writeFile(tree + "/a/b/only-file", 10);
}

// A chain of folders whose paths pass PATH_MAX, made relative to descriptors as no path reaches
// its bottom, with a file at the bottom.
void makeDeepChain(const QString& tree, const QString&) {
    const QByteArray name(40, 'd');
    writeFile(tree + "/top-file", 123);
    int folder = ::open(encoded(tree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < 160; ++level) {
        ASSERT_EQ(::mkdirat(folder, name.constData(), 0700), 0);
        const int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    const int file = ::openat(folder, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::close(folder);
    ASSERT_GE(file, 0);
    const QByteArray bytes(9999, 'b');
    EXPECT_EQ(::write(file, bytes.constData(), bytes.size()), bytes.size());
    ::close(file);
}

struct TreeCase {
    const char* name;
    std::function<void(const QString& tree, const QString& outside)> make;
};

const TreeCase kTrees[] = {
    {"hard-links", makeHardLinks},
    {"symbolic-links", makeSymbolicLinks},
    {"empty-folders", makeEmptyFolders},
    {"deep-chain", makeDeepChain},
};

class FastSizeAgainstDu : public ::testing::Test {
protected:
    // QTemporaryDir cannot remove a tree deeper than PATH_MAX; rm can.
    void TearDown() override { QProcess::execute("rm", {"-rf", "--", root.path("trees")}); }

    QString treeFor(const char* name) const {
        const QString tree = root.path(QString("trees/") + name);
        QDir().mkpath(tree);
        return tree;
    }

    TempRoot root;
};

TEST_F(FastSizeAgainstDu, EveryTreeCountsWhatDuCountsOnOneThreadOrMany) {
    for (const TreeCase& treeCase : kTrees) {
        SCOPED_TRACE(treeCase.name);
        const QString tree = treeFor(treeCase.name);
        treeCase.make(tree, root.path("outside"));
        expectWhatDuCounts(tree);
    }
}

// Folder modes restored at the end of a test, so that the tree can be removed.
class Modes {
public:
    void set(const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(encoded(path).constData(), mode), 0);
        mChanged.append(path);
    }
    ~Modes() {
        for (const QString& path : std::as_const(mChanged))
            ::chmod(encoded(path).constData(), 0700);
    }

private:
    QStringList mChanged;
};

TEST_F(FastSizeAgainstDu, UnreadableFoldersCountAsDuCountsThemAndAreNamedInTheTraceLog) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    const QString tree = treeFor("unreadable");
    writeFile(tree + "/readable/file", 3000);
    writeFile(tree + "/closed/file", 5000);
    writeFile(tree + "/search-only/file", 7000);
    writeFile(tree + "/search-only/below/file", 700);
    writeFile(tree + "/names-only/file", 11000);
    Modes modes;
    modes.set(tree + "/closed", 0);
    modes.set(tree + "/search-only", 0100);
    modes.set(tree + "/names-only", 0400);
    expectWhatDuCounts(tree);
    const QString traces = QString::fromUtf8([] {
        QFile file(TSLocalizedString("DaemonTraceFilePath"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
    EXPECT_TRUE(traces.contains("Size calculation cannot open " + tree + "/closed")) << traces.toStdString();
    EXPECT_TRUE(traces.contains("Size calculation cannot open " + tree + "/search-only"));
}

// Says "stop" from its given question on, and notes what it is asked after its first "stop",
// and whether two threads ever asked at once.
class StopAfter : public NVFastFolderSizeCalculatorDelegate {
public:
    StopAfter(int questions, int pauseUnit = 0) : mQuestions(questions), mPauseUnit(pauseUnit) {}

    int suspendTime() override { return mPauseUnit; }
    bool shouldBreakSizeCalculationFor(const QString&) override {
        const Call call(*this);
        if (++mAsked < mQuestions)
            return false;
        ++stopAnswers;
        return true;
    }
    bool shouldExclude(const QString&) override {
        const Call call(*this);
        if (stopAnswers > 0)
            ++questionsAfterStop;
        return false;
    }

    std::atomic<int> stopAnswers{0};
    std::atomic<int> questionsAfterStop{0};
    std::atomic<bool> overlapped{false};
    std::mutex threadsLock;
    std::set<std::thread::id> threads;

private:
    class Call {
    public:
        explicit Call(StopAfter& owner) : mOwner(owner) {
            if (mOwner.mInCall.exchange(true))
                mOwner.overlapped = true;
            {
                std::lock_guard guard(mOwner.threadsLock);
                mOwner.threads.insert(std::this_thread::get_id());
            }
            std::this_thread::yield();
        }
        ~Call() { mOwner.mInCall = false; }

    private:
        StopAfter& mOwner;
    };

    const int mQuestions;
    const int mPauseUnit;
    std::atomic<int> mAsked{0};
    std::atomic<bool> mInCall{false};
};

// 40 branches of 5 leaves of 4 files: 241 folders, none but the top of more than 5 entries.
QString makeBranches(const QString& tree) {
    for (int branch = 0; branch < 40; ++branch)
        for (int leaf = 0; leaf < 5; ++leaf)
            for (int f = 0; f < 4; ++f)
                writeFile(tree + QString("/branch-%1/leaf-%2/file-%3").arg(branch).arg(leaf).arg(f), 100);
    return tree;
}

TEST_F(FastSizeAgainstDu, AStopMidWalkEndsEveryThreadWithinTheFoldersItWasReading) {
    const QString tree = makeBranches(treeFor("branches"));
    const quint64 whole = du({"-s", "-b"}, tree);
    for (int threads : {1, 8}) {
        SCOPED_TRACE(QString("thread limit %1").arg(threads).toStdString());
        StopAfter stopper(20);
        NVFastFolderSizeCalculator fast;
        fast.setDelegate(&stopper);
        fast.setThreadLimit(threads);
        quint64 size = 0;
        EXPECT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &size));
        EXPECT_GT(size, 0u);
        EXPECT_LT(size, whole);
        EXPECT_GE(stopper.stopAnswers, 1);
        EXPECT_LE(stopper.stopAnswers, threads) << "a thread told to stop asks no more";
        EXPECT_LE(stopper.questionsAfterStop, threads * 5) << "only the folders being read are finished";
        EXPECT_FALSE(stopper.overlapped) << "the delegate is asked by one thread at a time";
    }
}

TEST_F(FastSizeAgainstDu, AWalkTheDelegatePacesKeepsToOneThreadAndStillCountsWhatDuCounts) {
    const QString tree = treeFor("paced");
    for (int branch = 0; branch < 6; ++branch)
        writeFile(tree + QString("/branch-%1/file").arg(branch), 100 * branch);
    StopAfter paced(1000, 1);
    NVFastFolderSizeCalculator fast;
    fast.setDelegate(&paced);
    fast.setThreadLimit(8);
    quint64 size = 0;
    EXPECT_TRUE(fast.NVGetLogicallDirectorySizeFor(tree, &size));
    EXPECT_EQ(size, du({"-s", "-b"}, tree));
    EXPECT_EQ(paced.threads.size(), 1u);
}

} // namespace
