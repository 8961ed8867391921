// A classic account that keeps this computer's backups in a folder of its own, which the run's
// first transfers make: both engines start at once into a folder that is not there yet. Every
// file must reach the account, or the run must not say it succeeded.
#include "InteractiveBackupFixture.h"
#include "MultipleMacState.h"

#include <QFileInfo>

#include <ostream>

#include <gtest/gtest.h>

namespace {

using namespace InteractiveRuns;

class ComputerFolder : public InteractiveBackup {
protected:
    // Logged in to a classic account that backs up into the folder, which is not there yet.
    void logInWithFolder(const QString& folder) {
        logIn({"classic", false, false, false});
        ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("alice", folder));
        ASSERT_FALSE(QFileInfo::exists(world.stored("alice", folder)));
    }

    // More files than one list holds, so that each engine starts on a list of its own.
    QStringList makeSet(const QString& set) {
        QStringList files;
        for (int index = 0; index < 960; ++index)
            files << world.makeFile(QString("%1/d%2/f%3.bin").arg(set).arg(index % 9).arg(index),
                                    randomBytes(16 + index % 200));
        return files;
    }

    QStringList missingFrom(const QStringList& files) const {
        QStringList missing;
        for (const QString& file : files)
            if (fileContents(stored(file)) != fileContents(file))
                missing << file;
        return missing;
    }
};

// The race itself, through the real rsync daemon: each run backs up into a new folder, and both
// engines' transfers ask for it at once. The losing one is seldom hit, so a few runs try it; every
// file of every run arrives.
TEST_F(ComputerFolder, BothEnginesMakingTheFolderAtOnceStoreEveryFile) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QString folder = QString("ROUND%1_MAC").arg(round);
        logInWithFolder(folder);
        const QStringList files = makeSet(QString("home/alice/Set%1").arg(round));

        const std::optional<TwoEngineRun::Result> result =
            backUpToTheEnd({world.path(QString("home/alice/Set%1").arg(round))}, 120);
        ASSERT_TRUE(result) << traceText().toStdString();
        const QStringList missing = missingFrom(files);
        const QString session = sessionText();
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing\n" << session.toStdString();
        EXPECT_EQ(session.contains("Successfully completed backup"), missing.isEmpty())
            << session.toStdString();
        dropShell();
    }
}

struct FolderFault {
    const char* name;
    // "%1" stands for the folder.
    const char* text;
    // Where the tool writes the text (the stand-in's "faultOutput"); empty: where it writes errors.
    const char* output;
    bool retried;
};

void PrintTo(const FolderFault& fault, std::ostream* out) {
    *out << fault.name;
}

class FailingFolder : public ComputerFolder, public testing::WithParamInterface<FolderFault> {};

// One engine's transfer fails the way the making of the folder can fail, the other's goes through:
// the failed engine is retried and the run completes, or the run counts files as failed and
// does not say it succeeded.
TEST_P(FailingFolder, AnEngineThatFailsOnTheFolderNeverEndsAsSuccess) {
    const FolderFault& fault = GetParam();
    const QString folder = QStringLiteral("NEWPC_MAC");
    logInWithFolder(folder);
    shell->interactiveRunHost().setRunWaitScale(0.01);
    putFault({"classic", false, false, false}, {{"fault", QString(fault.text).replace("%1", folder)},
                                                {"faultCount", 1},
                                                {"faultExitCode", 11},
                                                {"faultOutput", fault.output}});
    const QStringList files = makeSet("home/alice/Set");

    const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({world.path("home/alice/Set")}, 120);
    ASSERT_TRUE(result) << traceText().toStdString();
    const QStringList missing = missingFrom(files);
    const QString session = sessionText();
    EXPECT_EQ(missing.isEmpty(), fault.retried) << missing.size() << " missing\n" << session.toStdString();
    EXPECT_EQ(session.contains("Successfully completed backup"), missing.isEmpty()) << session.toStdString();
    EXPECT_GE(shell->interactiveRun().mFailureCount, missing.size());
}

const FolderFault kFolderFaults[] = {
    {"RsyncsOwnReport", "rsync: [Receiver] mkdir \"/%1\" (in tessary) failed: File exists (17)", "", true},
    {"AFileErrorNamingTheFolder", "SFERROR: \"%1\",\"(in tessary) failed: File exists\"", "", false},
    {"AnExitStatusAlone", "not shown", "none", false},
};

INSTANTIATE_TEST_SUITE_P(Faults, FailingFolder, testing::ValuesIn(kFolderFaults),
                         [](const testing::TestParamInfo<FolderFault>& info) { return info.param.name; });

} // namespace
