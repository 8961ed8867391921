// The web site's "dir" of one large folder against reading the folder's names.
//
// The folder holds NV_BENCH_FILES files (default 100,000) on a volume of the benchmark's own
// NORVANE_ROOT. Ours: the agent's handler answers "dir" of the folder for the range 1 to 100, as
// the site asks for its first page: it reads every name of the folder, sorts them and describes
// the page's items. The handler keeps the last folder it read, so the rounds alternate between two
// folders of the same files and each round reads its folder afresh. The reference does in this
// process what ls -f does: every name of the folder read with readdir, unsorted, and written to a
// file, a line each. Each side's best of NV_BENCH_ROUNDS rounds (default 5) is compared, in
// elapsed and processor time; the goal, at or under 1.5 elapsed, leaves the sort and the page's
// descriptions half of what reading the names costs. ls -f itself, run as a child with an
// argument list, is timed beside them for information only: on a busy machine a new process
// waits for a processor before and while it runs, so its elapsed time says more about the
// machine's load than about reading the names (its processor time stays that of the listing).
#include "BenchSetting.h"
#include "BenchTree.h"
#include "BenchmarkRun.h"
#include "BestRound.h"
#include "RatioLine.h"
#include "ReferenceTool.h"
#include "WMCommand.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QStringList kFolders = {"flat-a", "flat-b"};

struct Scene {
    Scene() {
        qputenv("NORVANE_ROOT", QFile::encodeName(dir.path()));
        qputenv("NORVANE_RESOURCES", NORVANE_SOURCE_RESOURCES "/norvane");
        for (const QString& folder : kFolders)
            makeFolder(volume() + "/" + folder);
    }
    QString volume() const { return dir.path() + "/media/Bench"; }
    void makeFolder(const QString& folder) const {
        QDir().mkpath(folder);
        for (int index = 0; index < files; ++index) {
            const QByteArray path = QFile::encodeName(QString("%1/file %2.txt").arg(folder).arg(index));
            const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }

    QTemporaryDir dir;
    int files = BenchSetting::intOr("NV_BENCH_FILES", 100000);
    int rounds = BenchTree::rounds();
    WMUser user{WMUser::Fields{}};
    BestRound ours{RUSAGE_SELF};
    BestRound names{RUSAGE_SELF};
    BestRound ls{RUSAGE_CHILDREN};
    int oursListed = 0;
    int namesRead = 0;
    int lsListed = 0;
};

Scene& scene() {
    static Scene s;
    return s;
}

int dirOnce(const Scene& s, int round) {
    WMGetCGIData data;
    data.mCommand = "dir";
    data.mParameters = {"Bench/" + kFolders.at(round % kFolders.size()), "1", "100"};
    const QString reply = WMCommand::handlerFor(s.user, data)->PostXMLData();
    return int(reply.count("<FILE>"));
}

// What ls -f does, in this process: the folder's names read unsorted and written a line each.
int namesOnce(const Scene& s, int round) {
    const QByteArray folder = QFile::encodeName(s.volume() + "/" + kFolders.at(round % kFolders.size()));
    DIR* const directory = ::opendir(folder.constData());
    if (!directory)
        return -1;
    QByteArray lines;
    int count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        lines += entry->d_name;
        lines += '\n';
        ++count;
    }
    ::closedir(directory);
    QFile output(QString("%1/names%2.txt").arg(s.dir.path()).arg(round));
    if (!output.open(QIODevice::WriteOnly) || output.write(lines) != lines.size())
        return -1;
    return count;
}

int lsOnce(const Scene& s, const QString& ls, int round, QString* error) {
    const QString output = QString("%1/ls%2.txt").arg(s.dir.path()).arg(round);
    QProcess process;
    process.setStandardOutputFile(output);
    return ReferenceTool::linesPrinted(
        process, ls, {"-f", s.volume() + "/" + kFolders.at(round % kFolders.size())}, output, error);
}

void BM_WebManagementDir(benchmark::State& state) {
    Scene& s = scene();
    dirOnce(s, 0);
    int round = 1;
    for (auto _ : state)
        s.ours.time(state, [&] { s.oursListed = dirOnce(s, round++); });
    state.counters["entries"] = s.oursListed;
}

void BM_ReadNames(benchmark::State& state) {
    Scene& s = scene();
    namesOnce(s, 0);
    int round = 1;
    for (auto _ : state)
        s.names.time(state, [&] { s.namesRead = namesOnce(s, round++); });
    state.counters["names"] = s.namesRead;
}

void BM_LsF(benchmark::State& state) {
    Scene& s = scene();
    const QString ls = QStandardPaths::findExecutable("ls");
    QString error;
    if (ls.isEmpty() || lsOnce(s, ls, 0, &error) < 0) {
        BenchmarkRun::skip(state, ls.isEmpty() ? "ls is not installed" : qPrintable(error));
        return;
    }
    int round = 1;
    for (auto _ : state)
        s.ls.time(state, [&] { s.lsListed = lsOnce(s, ls, round++, &error); });
    state.counters["names"] = s.lsListed;
}

int report() {
    const Scene& s = scene();
    if (!s.ours.elapsed().known() || !s.names.elapsed().known()) {
        RatioLine::printMissingSide("webmanagement_dir");
        return 1;
    }
    std::printf("\nwebmanagement_dir: a folder of %d files, best of %d rounds\n", s.files, s.rounds);
    std::printf("  ours (dir, range 1 to 100):    %8.3f s elapsed, %8.3f s processor\n",
                s.ours.elapsed().seconds(), s.ours.processor().seconds());
    std::printf("  names read and written:        %8.3f s elapsed, %8.3f s processor\n",
                s.names.elapsed().seconds(), s.names.processor().seconds());
    RatioLine("names read")
        .ratio(s.ours.elapsed().seconds(), s.names.elapsed().seconds(), "elapsed")
        .goal(1.5)
        .ratio(s.ours.processor().seconds(), s.names.processor().seconds(), "processor")
        .print();
    if (s.ls.elapsed().known()) {
        std::printf("  ls -f, a child (information):  %8.3f s elapsed, %8.3f s processor\n",
                    s.ls.elapsed().seconds(), s.ls.processor().seconds());
        RatioLine("ls -f")
            .ratio(s.ours.elapsed().seconds(), s.ls.elapsed().seconds(), "elapsed")
            .ratio(s.ours.processor().seconds(), s.ls.processor().seconds(), "processor")
            .note("information: the child's start and its waits for a processor count in its elapsed time")
            .print();
    }
    // readdir and ls -f also give "." and "..".
    const bool complete = s.oursListed == std::min(100, s.files) && s.namesRead == s.files + 2 &&
                          (!s.ls.elapsed().known() || s.lsListed == s.files + 2);
    std::printf("  entries: ours %d of the page, %d names read, ls %d names, %s\n", s.oursListed, s.namesRead,
                s.lsListed, complete ? "as expected" : "NOT AS EXPECTED");
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = BenchTree::rounds();
    return BenchmarkRun::run(&argc, argv,
                             {{"BM_WebManagementDir", BM_WebManagementDir, rounds},
                              {"BM_ReadNames", BM_ReadNames, rounds},
                              {"BM_LsF", BM_LsF, rounds}},
                             report);
}
