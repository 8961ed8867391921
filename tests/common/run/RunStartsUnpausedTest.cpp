// A run starts unpaused, whatever an earlier run left in the throttle file its tools read: each
// program's run, for each engine kind, writes the rate in force there before any engine starts, so
// that a "-1" a paused run left behind never holds the new run's transfers.
#include "ClassicEngine.h"
#include "OrkaEngine.h"
#include "QuietRunHost.h"
#include "RunProfile.h"
#include "RunTestApp.h"
#include "StateTextFile.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "ThrottleFiles.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// More files than one list holds, so that both engines start.
constexpr int kFilesForBothEngines = 951;
constexpr int kShareInForce = 30;

// A program at its simplest: its files in the run's folder, the throttle files side by side as the
// path table puts them, each engine started on its first list with the throttle file it reads.
class PausedProgram : public QuietRunHost {
public:
    PausedProgram(const RunProfile& profile, const QString& folder, const QString& tool) : mTool(tool) {
        const RunProfile::Files& files = profile.files;
        mPaths.insert(files.listTemplate, folder + "/lists/BackupList%d.txt");
        mPaths.insert("RootUserFolder", folder + "/account");
        for (int index = 0; index < 2; ++index) {
            const QString letter = index == 0 ? "A" : "B";
            mPaths.insert(files.source[index], folder + "/Source" + letter);
            mPaths.insert(files.errorLog[index], folder + "/Error" + letter);
        }
        mPaths.insert("BandwidthThrottleFilePathForOrka", folder + "/Throttle/Orka");
        mPaths.insert("SchedulerBandwidthThrottleFilePath", folder + "/Throttle/Scheduler");
    }

    QString runFilePath(const QString& key) const override { return mPaths.value(key); }
    void startFirstList(int engine, const QString& listPath) override {
        run->startEngineOnList(engine, listPath, EngineStart::Way::FirstStart);
    }
    int throttleShare() const override { return kShareInForce; }
    void liftPause() override { ++lifts; }

    EngineStart prepareEngineStart(int engine, EngineStart::Way) override {
        EngineStart start;
        start.tool = mTool;
        const ThrottleFiles orka(mPaths.value("BandwidthThrottleFilePathForOrka"));
        start.bandwidthOption = "--bw-file=" + (engine == 1 ? orka.valueFile() : orka.secondEngineFile());
        start.proxyOption = "--proxy=";
        start.cancelFile = mPaths.value("RootUserFolder") + "/cancel";
        start.tempFolder = mPaths.value("RootUserFolder");
        start.user = "alice";
        start.server = "127.0.0.1";
        start.orkaPortOption = "--port=443";
        return start;
    }

    TwoEngineRun* run = nullptr;
    int lifts = 0;

private:
    QString mTool;
    QHash<QString, QString> mPaths;
};

class RunStartsUnpaused : public ::testing::Test {
protected:
    RunStartsUnpaused() { runTestApp(); }

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(root.path("set")));
        ASSERT_TRUE(QDir().mkpath(root.path("bin")));
        for (int index = 0; index < kFilesForBothEngines; ++index) {
            QFile file(root.path(QString("set/f%1").arg(index)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The tool notes the text of each throttle file its command line names, as it starts.
        const QString script = QString("#!/bin/sh\nseen=run:\nfor a; do case \"$a\" in --bw-file=*) "
                                       "seen=\"$seen $(cat \"${a#--bw-file=}\")\";; esac; done\n"
                                       "echo \"$seen\" >> \"%1\"\n")
                                   .arg(seenFile);
        ASSERT_TRUE(tessaryExtension::saveToFile(script, tool));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList seenByEngines() const {
        return StateTextFile::load(seenFile).text.split('\n', Qt::SkipEmptyParts);
    }

    TempRoot root;
    const QString tool = root.path("bin/tool");
    const QString seenFile = root.path("seen.txt");
};

TEST_F(RunStartsUnpaused, EachProgramsRunWritesTheRateInForceWhateverAnEarlierRunLeft) {
    const struct {
        const char* program;
        bool application;
        bool orka;
        const char* file;
        // The rate in force as the file holds it for the kind's tools.
        const char* rate;
    } programs[] = {
        {"daemon classic", false, false, "Scheduler", "70"},
        {"daemon orka", false, true, "Orka", "30"},
        {"application classic", true, false, "Orka", "30"},
        {"application orka", true, true, "Orka", "30"},
    };
    const struct {
        const char* name;
        // Left in the file and engine two's copy; none: no file.
        const char* text;
    } leftBehind[] = {{"no file", nullptr}, {"a pause", "-1"}, {"an earlier rate", "55"}};
    const ClassicEngine classic;
    const OrkaEngine orka;
    int folder = 0;
    for (const auto& program : programs) {
        for (const auto& left : leftBehind) {
            SCOPED_TRACE(std::string(program.program) + ", " + left.name);
            const QString runFolder = root.path(QString("run%1").arg(++folder));
            ASSERT_TRUE(QDir().mkpath(runFolder + "/lists"));
            const ThrottleFiles files(runFolder + "/Throttle/" + program.file);
            if (left.text) {
                ASSERT_TRUE(files.write(left.text));
            }
            QFile::remove(seenFile);
            const RunProfile profile = program.application ? RunProfile::application() : RunProfile::daemon();
            PausedProgram host(profile, runFolder, tool);
            TwoEngineRun run(profile, program.orka ? static_cast<const EngineKind&>(orka) : classic, host);
            host.run = &run;

            run.start({root.path("set")});
            EXPECT_EQ(host.lifts, 1);
            EXPECT_TRUE(files.holds(program.rate));
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return seenByEngines().size() == 2; }, TestTime::scaled(60000)));
            // An Orka tool reads its own file, engine two the copy beside it; a classic line names none.
            const QString seen = program.orka ? QString("run: %1").arg(program.rate) : QString("run:");
            EXPECT_EQ(seenByEngines(), QStringList({seen, seen}));
            ASSERT_TRUE(QTest::qWaitFor([&run] { return !run.isAnyEngineRunning() && !run.isWalking(); },
                                        TestTime::scaled(60000)));
        }
    }
}

} // namespace
