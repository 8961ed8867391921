/*
 * Checks what a run does with preference files it cannot parse. Values read earlier in the process
 * stay in force, while a file that has never given any values stops the run before it sends a
 * file. The fixture first writes good files, damage() then cuts them short, and the tests call
 * ExecuteBackup() directly, without a schedule.
 */
#include "NorvaneDaemonController.h"
#include "PreferenceFile.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Leaves XML that breaks off inside a key, so the file is there and opens but cannot be parsed. A
// failed ASSERT_TRUE ends this helper, not the test that called it.
void damage(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><plist><dict><key>SK");
}

// A scheduled run whose preference files switch SSL on and exclude one of the two files of the
// backup set.
class RunPreferences : public RunEndFixture {
protected:
    RunPreferences() {
        // A tool that finished at once could end the run while a test is still looking at its
        // state.
        toolKeepsRunning();
        prepareRun(0, false);
        controller->mDestinationPath = "/";
        // Takes back the flag prepareRun() set, since ExecuteBackup() is to start this run from
        // its beginning.
        controller->mIsBackupRunning = false;
        QDir().mkpath(root.path("home/alice/Set"));
        tessaryExtension::saveToFile("kept", kept);
        tessaryExtension::saveToFile("excluded", excluded);
        controller->mSelectedFilePaths = {root.path("home/alice/Set")};
        PropertyList::write(daemonPreferences, QVariantMap{{"SKeyL", true}});
        PropertyList::write(
            applicationPreferences,
            QVariantMap{{"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{excluded, true}}}}}});
    }
    QString path(unsigned index) const { return controller->pathForApplicationFile(index); }

    // These initialisers run after the base class is complete, so the root and the controller that
    // path() asks are ready.
    const QString kept = root.path("home/alice/Set/kept.txt");
    const QString excluded = root.path("home/alice/Set/excluded.txt");
    const QString daemonPreferences = path(NorvaneDaemonController::kDeamonPreferencePath);
    const QString applicationPreferences = path(NorvaneDaemonController::kApplicationPreferenceFile);
};

TEST_F(RunPreferences, DamagedFilesKeepTheSettingsLastReadSoSslStaysOnAndExclusionsApply) {
    // An earlier run read both files.
    ASSERT_TRUE(PreferenceFile::read(daemonPreferences));
    ASSERT_TRUE(PreferenceFile::read(applicationPreferences));
    damage(daemonPreferences);
    damage(applicationPreferences);

    NorvaneDaemonController& run = *controller;
    run.ExecuteBackup();
    EXPECT_TRUE(run.mIsUseSSL);
    // Listing goes on after ExecuteBackup() has returned, so the count is final only once this
    // flag is set.
    ASSERT_TRUE(runEventsUntil([&run] { return run.mRun.mFilesEnumerationComplete.load(); }));
    EXPECT_EQ(run.mRun.mTotalFileCount, 1) << "the excluded file is not listed";
    // value(0) gives an empty start while there is none yet, where an index would fail.
    ASSERT_TRUE(runEventsUntil([this] { return !toolStarts().value(0).list.isEmpty(); }));
    EXPECT_EQ(toolStarts()[0].list, kept);
}

// With no values ever read, the run does not start, and its session log says why.
TEST_F(RunPreferences, ARunWhosePreferencesWereNeverReadDoesNotStart) {
    for (const QString& damaged : {daemonPreferences, applicationPreferences}) {
        damage(damaged);
        NorvaneDaemonController& run = *controller;
        // Set beforehand, so that the check below shows the refused run clearing the flag and not
        // merely leaving it false.
        run.mIsRunning = true;
        run.ExecuteBackup();
        EXPECT_FALSE(run.mIsRunning) << damaged.toStdString();
        EXPECT_FALSE(run.mIsBackupRunning) << damaged.toStdString();
        EXPECT_TRUE(sessionFile().contains("The preference file " + damaged + " could not be read"))
            << sessionFile().toStdString();
        EXPECT_EQ(schedulerState(), "0");
        // An empty dictionary can be read, so in the second pass only the other file can stop the
        // run.
        PropertyList::write(damaged, QVariantMap());
        QFile::remove(controller->mSessionFilePath);
    }
    for (const auto& start : toolStarts())
        EXPECT_FALSE(start.list.contains(root.path("home/alice/Set"))) << "no file of the set is sent";
}

} // namespace
