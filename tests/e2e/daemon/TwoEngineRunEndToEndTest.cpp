// The shared two-engine run driven headless by a recording host, for each program's profile: the
// walk on its worker, the lists handed to the engines, the engines' command lines as the stand-in
// transfer tool received them, and the files as the stand-in storage keeps them.
#include "ClassicEngine.h"
#include "OnlineLogController.h"
#include "OrkaEngine.h"
#include "RunHost.h"
#include "StandinWorld.h"
#include "TwoEngineRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>

namespace {

// Spaces, a dollar sign, both kinds of quotes, brackets and a non-ASCII letter: a password that is
// split, quoted or re-encoded on its way to the tool would no longer match the account's.
const QString kPassword = "run pa$$ 'wörd\" [x]";

// What a program's host does at its simplest, kept so that the test can read it: each engine
// starts on its first list and takes the next list at its end.
class RecordingHost : public RunHost {
public:
    // The profile's own keys are mapped to paths in the test's run folder, so one host serves both
    // programs. A key that is not entered here yields an empty path from runFilePath.
    RecordingHost(const StandinWorld& world, const RunProfile& profile, bool orka)
        : mWorld(world), mOrka(orka) {
        const RunProfile::Files& files = profile.files;
        // The run fills in the %d with the list's number, counted from 0, so the first list is
        // BackupList0.txt.
        mPaths.insert(files.listTemplate, world.path("run/lists/BackupList%d.txt"));
        mPaths.insert("RootUserFolder", world.path("account"));
        // Index 0 is engine 1 with the letter A, index 1 is engine 2 with the letter B.
        // EachRun::expectedLine relies on the same pairing.
        for (int index = 0; index < 2; ++index) {
            const QString letter = index == 0 ? "A" : "B";
            mPaths.insert(files.source[index], world.path("run/Source" + letter + ".txt"));
            mPaths.insert(files.errorLog[index], world.path("run/Error" + letter + ".txt"));
            mPaths.insert(files.requestList[index], world.path("run/Request" + letter + ".txt"));
            mPaths.insert(files.incrementList[index], world.path("run/Increment" + letter + ".txt"));
            mPaths.insert(files.requestSize[index], world.path("run/Size" + letter + ".txt"));
        }
    }

    QString runFilePath(const QString& key) const override { return mPaths.value(key); }
    void logRunLine(const QString& line) override { session << line; }
    void stopRun() override { ++stops; }
    void traceRunLine(const QString& line) override { traces << line; }
    QString runAccountName() const override { return "alice"; }

    // The quota counts as exceeded only when the caller asks with withQuota; the armed flag is
    // reported either way. Both come from the one quotaStop switch that a test sets before the
    // walk.
    FileListWalk::RunState walkState(bool withQuota) override {
        FileListWalk::RunState state;
        state.cancelled = cancelled;
        state.quotaStopArmed = quotaStop;
        state.quotaExceeded = withQuota && quotaStop;
        return state;
    }
    std::optional<QStringList> beginWalk(const QStringList& backupSet) override { return backupSet; }
    bool excludes(const QString&) override { return false; }
    bool excludesFolderItself(const QString&) override { return false; }
    void leftOut(const QString& path, LeftOut why) override { left << qMakePair(path, why); }
    void listHandedOver(int, int) override {}
    // Called by the run during the walk, which is why the run pointer has to be set before any
    // walk begins. Listing goes on after this, so an engine may be at work while later files are
    // still being listed.
    void startFirstList(int engine, const QString& listPath) override {
        run->startEngineOnList(engine, listPath, EngineStart::Way::FirstStart);
    }
    void enumerationDone() override {}
    void listNotWritten(int) override {}
    void walkEnded(FileListWalk::Outcome outcome, int, int) override { outcomes << outcome; }

    int throttleShare() const override { return 100; }
    void liftPause() override {}
    // The same answer is given for a first start and for a later list. The cancel file and the
    // temporary folder are shared by the two engines; only the throttle file differs, by engine
    // number.
    EngineStart prepareEngineStart(int engine, EngineStart::Way) override {
        EngineStart start;
        start.tool = mWorld.tool(mOrka ? "ExecuterPathOrka" : "ExecuterPath");
        start.cancelFile = mWorld.path("run/cancel.txt");
        start.tempFolder = mWorld.path("run");
        start.bandwidthOption = "--bw-file=" + throttleFile(engine);
        start.proxyOption = "--proxy=";
        start.user = "alice";
        start.server = "127.0.0.1";
        start.orkaPortOption = "--port=443";
        return start;
    }
    QString enginePassword() const override { return kPassword; }
    QProcessEnvironment engineProxyEnvironment() const override { return {}; }
    void engineStarted(NorvaneProcessLib*) override {}
    void engineOutput(const EngineOutputChunk&, NorvaneProcessLib*) override {}
    void engineErrorText(const QString&, NorvaneProcessLib*) override {}
    // Handing the end back is what lets the run give this engine its next list or come to its
    // finish.
    void engineEnded(NorvaneProcessLib* engine) override { run->afterEngineEnd(engine); }
    void flushEngineRecords(NorvaneProcessLib*) override {}
    void requestFileListUpdate(const QString&) override {}

    // Engines are numbered from 1 here, so the files are throttle1.txt and throttle2.txt, the two
    // that the fixture's constructor fills.
    QString throttleFile(int engine) const { return mWorld.path(QString("run/throttle%1.txt").arg(engine)); }

    // Not owned. The run takes the host in its constructor, so this can be set only afterwards,
    // which makeRun does.
    TwoEngineRun* run = nullptr;
    bool cancelled = false;
    bool quotaStop = false;
    QStringList session;
    QStringList traces;
    // Paths are kept with their reason and in the order reported, so a test can sort them by kind.
    QList<QPair<QString, LeftOut>> left;
    QList<FileListWalk::Outcome> outcomes;
    int stops = 0;

private:
    // Held by reference, so the world must outlive the host; the fixture declares the world first
    // for that.
    const StandinWorld& mWorld;
    bool mOrka;
    QHash<QString, QString> mPaths;
};

enum class Program { Daemon, Application };

// The name becomes part of the test's name, where googletest takes only letters, digits and
// underscores.
struct Variant {
    const char* name;
    Program program;
    bool orka;
};

RunProfile profileOf(Program program) {
    return program == Program::Daemon ? RunProfile::daemon() : RunProfile::application();
}

// One object of each kind serves the whole process, so the reference handed to a run stays valid
// however many runs a test makes. The cast gives both branches the common base type, which the
// conditional needs.
const EngineKind& kindOf(bool orka) {
    static const ClassicEngine classic;
    static const OrkaEngine orkaKind;
    return orka ? static_cast<const EngineKind&>(orkaKind) : classic;
}

class TwoEngineRunEndToEnd : public testing::Test {
protected:
    // A password variable inherited from the surrounding shell would reach the tool as well and
    // could hide a run that fails to pass its own, so both are removed before anything starts.
    TwoEngineRunEndToEnd() {
        qunsetenv("RSYNC_PASSWORD");
        qunsetenv("ORKA_PASSWORD");
        writeText(world.path("run/cancel.txt"), "");
        // Each file holds 100, the same value as the host's throttleShare.
        writeText(world.path("run/throttle1.txt"), "100");
        writeText(world.path("run/throttle2.txt"), "100");
    }

    void makeRun(Program program, bool orka) {
        profile = profileOf(program);
        host = std::make_unique<RecordingHost>(world, profile, orka);
        run = std::make_unique<TwoEngineRun>(profile, kindOf(orka), *host);
        // Must come before any walk or start, because the host calls back through this pointer as
        // soon as the first list is ready.
        host->run = run.get();
        // The account is put in place along with the run, since its kind has to match the engines:
        // an Orka account for Orka, a classic one otherwise.
        world.putAccount("alice", orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword));
    }

    // Folders of files with contents of their own.
    QStringList makeFiles(const QString& folder, int count) {
        QStringList files;
        for (int index = 0; index < count; ++index) {
            // A hundred files go into each folder, and sizes run from 64 to 575 bytes. File 600,
            // for example, lies in part6 and has 64 + 600 % 512 = 152 bytes, so neighbours differ
            // in length as well as in content.
            const QString relative = QString("%1/part%2/file%3.bin").arg(folder).arg(index / 100).arg(index);
            files << world.makeFile(relative, randomBytes(64 + index % 512));
        }
        return files;
    }

    // The count is looked at first, because wait only notices a signal that comes after it is
    // called; if the run had already finished, it would sit out the full 180 seconds and report
    // failure.
    bool runFinishes(QSignalSpy& finished) { return finished.count() > 0 || finished.wait(180000); }

    // QCoreApplication keeps references to argc and argv, so these are members declared before it.
    // At the end of a test the members go in reverse order: the run first, then the host it calls,
    // then the world.
    int argc = 1;
    char programName[16] = "test_e2e";
    char* argv[1] = {programName};
    QCoreApplication application{argc, argv};
    StandinWorld world;
    RunProfile profile;
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<TwoEngineRun> run;
};

// Empty parts are dropped, so a newline at the end of a list does not count as another line. A
// file that cannot be read is expected to show up as a wrong number of lines.
QStringList lines(const QString& path) {
    return QString::fromUtf8(fileContents(path)).split('\n', Qt::SkipEmptyParts);
}

// The command line of each engine's first start as the tool received it, "{...}" standing for
// the run's files: the daemon's as its scheduled run always gave them, the application's as its
// runs lay them out.
struct Row {
    Variant variant;
    const char* engineOne;
    const char* engineTwo;
};

// googletest calls this to print a parameter; without it a failing row would be shown as raw bytes
// instead of its name.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.variant.name;
}

// The order of the options is part of what is checked. Among the classic rows only the
// application's first engine gets --chk-cancel, and the daemon's target has no slash at its end
// while the application's has one. All the Orka lines carry both the cancel file and the slash.
const Row kRows[] = {
    {{"DaemonClassic", Program::Daemon, false},
     "--relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port={port} "
     "--errlog-from={err} --progress --block-size=30720 --files-from={source} / alice@127.0.0.1::tessary",
     "--relative -z --compress -v -t --inplace --bwlimit=32765 --timeout=900 --port={port} "
     "--errlog-from={err} --progress --block-size=30720 --files-from={source} / alice@127.0.0.1::tessary"},
    {{"ApplicationClassic", Program::Application, false},
     "--compress -v -t --inplace --bwlimit=32765 --relative --timeout=900 --port={port} --errlog-from={err} "
     "--progress --block-size=30720 --files-from={source} --chk-cancel={cancel} / alice@127.0.0.1::tessary/",
     "--compress -v -t --inplace --bwlimit=32765 --relative --timeout=900 --port={port} --errlog-from={err} "
     "--progress --block-size=30720 --files-from={source} / alice@127.0.0.1::tessary/"},
    {{"DaemonOrka", Program::Daemon, true},
     "--relative --add-progress --xml-output --timeout=900 --errlog-from={err} --temp={temp} --port=443 "
     "--bw-file={throttle} --proxy= --chk-cancel={cancel} --files-from={source} / alice@127.0.0.1::tessary/",
     "--relative --add-progress --xml-output --timeout=900 --errlog-from={err} --temp={temp} --port=443 "
     "--bw-file={throttle} --proxy= --chk-cancel={cancel} --files-from={source} / alice@127.0.0.1::tessary/"},
    {{"ApplicationOrka", Program::Application, true},
     "--bw-file={throttle} --proxy= --relative --add-progress --xml-output --timeout=900 --temp={temp} "
     "--port=443 --errlog-from={err} --chk-cancel={cancel} --files-from={source} / alice@127.0.0.1::tessary/",
     "--bw-file={throttle} --proxy= --relative --add-progress --xml-output --timeout=900 --temp={temp} "
     "--port=443 --errlog-from={err} --chk-cancel={cancel} --files-from={source} / "
     "alice@127.0.0.1::tessary/"},
};

class EachRun : public TwoEngineRunEndToEnd, public testing::WithParamInterface<Row> {
protected:
    // Builds the expected arguments from the row. The line is split at single spaces after the
    // paths are filled in, so neither the test folder's path nor an option may contain a space, or
    // one argument would turn into two.
    QStringList expectedLine(int engine) const {
        const QString letter = engine == 1 ? "A" : "B";
        QString line = QString::fromUtf8(engine == 1 ? GetParam().engineOne : GetParam().engineTwo);
        line.replace("{port}", world.port())
            .replace("{err}", world.path("run/Error" + letter + ".txt"))
            .replace("{source}", world.path("run/Source" + letter + ".txt"))
            .replace("{cancel}", world.path("run/cancel.txt"))
            .replace("{temp}", world.path("run"))
            .replace("{throttle}", host->throttleFile(engine));
        return line.split(' ');
    }
};

TEST_P(EachRun, ListsNineteenHundredFilesForTwoEnginesAndStoresThemByteForByte) {
    const Variant variant = GetParam().variant;
    makeRun(variant.program, variant.orka);
    const QStringList files = makeFiles("set", 1900);
    // Connected before the start, so that the end of the run cannot be missed.
    QSignalSpy finished(run.get(), &TwoEngineRun::finished);
    run->start({world.path("set")});
    ASSERT_TRUE(runFinishes(finished)) << host->traces.join('\n').toStdString();

    const auto result = finished.at(0).at(0).value<TwoEngineRun::Result>();
    EXPECT_EQ(result.outcome, TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(result.filesListed, 1900);
    EXPECT_EQ(run->listsWritten(), 2);
    // The 1900 files are expected as two equal lists of 950, one for each engine, with no third
    // list left over.
    EXPECT_EQ(lines(world.path("run/lists/BackupList0.txt")).size(), 950);
    EXPECT_EQ(lines(world.path("run/lists/BackupList1.txt")).size(), 950);
    EXPECT_FALSE(QFileInfo::exists(world.path("run/lists/BackupList2.txt")));

    const QList<QStringList> toolRuns = world.toolRuns();
    ASSERT_EQ(toolRuns.size(), 2);
    for (const QStringList& arguments : toolRuns) {
        // The engine is recognised by its source file and not by its place in the record, since
        // the two tools run side by side and either may be recorded first.
        const int engine = arguments.contains("--files-from=" + world.path("run/SourceB.txt")) ? 2 : 1;
        EXPECT_EQ(arguments, expectedLine(engine)) << "engine " << engine;
    }
    for (const QString& file : files) {
        // The leading slash is cut because the storage path is relative to the account. ASSERT
        // stops at the first difference instead of reporting up to 1900 of them.
        ASSERT_EQ(fileContents(world.stored("alice", file.mid(1))), fileContents(file)) << file.toStdString();
    }
    EXPECT_EQ(result.filesSent, 1900);
    EXPECT_EQ(host->stops, 0);
}

INSTANTIATE_TEST_SUITE_P(ProfileAndKind, EachRun, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.variant.name; });

// The session lines that open the run's record, the folder its upload waits in and the trace of
// each way the walk can end early are the program's own.
TEST_F(TwoEngineRunEndToEnd, TheWalksTextsAreTheProgramsOwn) {
    // A row sets how the walk is made to end and what it should leave behind. The application
    // leaves no trace line for a quota stop, while the daemon does. A row's session lists only the
    // lines that come before the one naming the backup set, which the loop adds.
    const struct {
        const char* name;
        Program program;
        bool cancelled;
        bool quotaStop;
        bool anythingToList;
        QStringList traces;
        QStringList session;
    } cases[] = {
        {"daemon, nothing listed", Program::Daemon, false, false, false, {"Close Progress window.7"}, {}},
        {"daemon, cancelled", Program::Daemon, true, false, true, {"Close Progress window.4"}, {}},
        {"daemon, quota", Program::Daemon, false, true, true, {"Close Progress window.5"}, {}},
        {"application, nothing listed",
         Program::Application,
         false,
         false,
         false,
         {"Closing process window.3"},
         {"Successfully logged on to 'alice' account"}},
        {"application, cancelled",
         Program::Application,
         true,
         false,
         true,
         {"Closing process window.1"},
         {"Successfully logged on to 'alice' account"}},
        {"application, quota",
         Program::Application,
         false,
         true,
         true,
         {},
         {"Successfully logged on to 'alice' account"}},
    };
    const QString file = world.makeFile("set/only.txt", "only");
    for (const auto& check : cases) {
        makeRun(check.program, false);
        host->cancelled = check.cancelled;
        host->quotaStop = check.quotaStop;
        // The missing path is never created, so the walk has an entry to name in the session but
        // nothing to list.
        const QString entry = check.anythingToList ? file : world.path("set/missing");
        // No event loop runs between this call and the checks, so the lines, the outcome and the
        // upload folder all have to be settled when walkHere returns.
        run->walkHere({entry});
        QStringList session = check.session;
        session << (check.program == Program::Daemon ? "Contents of the Backup set: "
                                                     : "Content of the current backup set: ") +
                       entry;
        EXPECT_EQ(host->traces, check.traces) << check.name;
        EXPECT_EQ(host->session, session) << check.name;
        // The log controller is shared by the whole process and keeps its path from one case to
        // the next. The daemon cases come first, so the switch from Sch to Int shows that a run
        // sets the path itself.
        EXPECT_EQ(OnlineLogController::SharedOnlineLogController().SessionPath(),
                  world.path(check.program == Program::Daemon ? "account/SessionUpload/Sch"
                                                              : "account/SessionUpload/Int"))
            << check.name;
        EXPECT_EQ(host->outcomes.size(), 1) << check.name;
        EXPECT_FALSE(run->isAnyEngineRunning()) << check.name;
    }
    // Checked once after the loop, and so for all six cases together: an early end must not start
    // a transfer.
    EXPECT_TRUE(world.toolRuns().isEmpty());
}

// A path a list could not carry as it is, and a link the engines would not send, never reach a
// list; the host hears of each, so that the program names it in the session log.
TEST_F(TwoEngineRunEndToEnd, WhatNoListCanCarryIsLeftOutAndNamedForBothPrograms) {
    const QString set = world.path("set");
    world.makeFile("set/plain.txt", "plain");
    // Lists hold one path to a line, so this name would be read as two paths.
    world.makeFile("set/two\nlines.txt", "two");
    // A name in another encoding, as an older program may have written it.
    const QByteArray latin1 = QFile::encodeName(set) + "/caf\xe9.txt";
    // Made with fopen because a QString could not carry the name unchanged: the byte E9 opens a
    // three-byte sequence in UTF-8, and the "." after it cannot continue one.
    std::FILE* odd = std::fopen(latin1.constData(), "w");
    ASSERT_NE(odd, nullptr);
    std::fclose(odd);
    ASSERT_TRUE(QFile::link(set + "/plain.txt", set + "/link.txt"));
    for (const Program program : {Program::Daemon, Program::Application}) {
        makeRun(program, false);
        run->walkHere({set});
        const QStringList listed = lines(world.path("run/lists/BackupList0.txt"));
        // Of the four entries in the folder only the plain file remains. The host's excludes
        // answers false throughout, so the others are missing through the walk's own rules.
        EXPECT_EQ(listed, QStringList{set + "/plain.txt"});
        QStringList unlistable;
        QStringList links;
        for (const auto& [path, why] : host->left) {
            if (why == RunHost::LeftOut::UnlistablePath)
                unlistable << path;
            if (why == RunHost::LeftOut::Link)
                links << path;
        }
        // Two are counted but only the one with the newline is checked by name, because the other
        // has no exact form as a QString to compare with.
        EXPECT_EQ(unlistable.size(), 2) << unlistable.join(", ").toStdString();
        EXPECT_TRUE(unlistable.contains(set + "/two\nlines.txt"));
        EXPECT_EQ(links, QStringList{set + "/link.txt"});
        // The walk has also started an engine on the list with plain.txt, so the run is brought to
        // its end before the next round replaces the host and the run.
        QSignalSpy finished(run.get(), &TwoEngineRun::finished);
        ASSERT_TRUE(runFinishes(finished));
    }
    // The temporary folder's removal reads names as text, which this one is not.
    std::remove(latin1.constData());
}

// An engine must never send an earlier list again: when its list cannot become its source file the
// run stops with a session line, and no engine starts.
TEST_F(TwoEngineRunEndToEnd, AListThatCannotBecomeTheSourceFileStopsTheRunForBothPrograms) {
    world.makeFile("set/a.txt", "a");
    for (const Program program : {Program::Daemon, Program::Application}) {
        makeRun(program, false);
        const QString source = world.path("run/SourceA.txt");
        // An earlier source file naming another path stands in the way on purpose: if it were left
        // in place, an engine could send that old list again.
        writeText(source, world.path("set/earlier.txt").toUtf8());
        // A folder takes the name with ".part" at its end, so no file can be opened under that
        // name. The folder inside keeps it from being removed as an empty one.
        QDir().mkpath(source + ".part/inside");
        run->walkHere({world.path("set")});
        // Each round has a new host, so this counts the stops of this program alone.
        EXPECT_EQ(host->stops, 1);
        EXPECT_TRUE(host->session.constLast().contains("could not be written to " + source))
            << host->session.join('\n').toStdString();
        // The earlier list has to be gone as well, not merely passed over.
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_FALSE(run->isAnyEngineRunning());
        // Cleared so that the next program's round sets up its own obstacle from the same start.
        QDir(source + ".part").removeRecursively();
    }
    EXPECT_TRUE(world.toolRuns().isEmpty());
}

} // namespace
