/*
 * Checks what a scheduled run does when its preference files cannot be read. The fixture writes
 * two good files and a backup set of two files, and the tests then spoil the preferences and call
 * ExecuteBackup. What decides the outcome is whether PreferenceFile::read succeeded on a file
 * before it was spoilt: if so, the run goes on with those settings, and if not, it refuses to
 * start and says why in the session log. Enumeration and the tool's start are waited for through
 * the event loop.
 */
#include "FileSizeLimit.h"
#include "NorvaneDaemonController.h"
#include "PreferenceFile.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

// The XML breaks off inside a key, so the file exists and has content but is no complete property
// list. The file closes when the function returns, so the bytes are in place for the next reader.
// A failed ASSERT leaves this helper only, not the test that called it.
void damage(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><plist><dict><key>SK");
}

// A preference file of 50 MB, far past the bound of any shared file: refused unread.
void enlargeTo50MB(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so the good property list still stands at the start of the
    // 52428800 bytes. Only the size can be the reason for refusing it.
    ASSERT_TRUE(file.resize(qint64(50) << 20));
}

// A scheduled run whose preference files switch SSL on and exclude one of the two files of the
// backup set.
class RunPreferences : public RunEndFixture {
protected:
    RunPreferences() {
        toolKeepsRunning();
        prepareRun(0, false);
        controller->mDestinationPath = "/";
        // The refusal test expects this flag to be false after ExecuteBackup, so it has to start
        // out false.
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

    // These initializers run before the constructor's body but after the base class is built, so
    // root and controller already exist when they are used here.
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
    // The file count is read only once the enumeration has set its flag; before that it could
    // still be growing.
    ASSERT_TRUE(runEventsUntil([&run] { return run.mRun.mFilesEnumerationComplete.load(); }));
    EXPECT_EQ(run.mRun.mTotalFileCount, 1) << "the excluded file is not listed";
    // value(0) gives an empty entry while no tool has started, so the condition can be polled from
    // the beginning.
    ASSERT_TRUE(runEventsUntil([this] { return !toolStarts().value(0).list.isEmpty(); }));
    EXPECT_EQ(toolStarts()[0].list, kept);
}

// With no values ever read, the run does not start, and its session log says why.
struct PreferenceDamage {
    // Becomes part of the test's name, where gtest accepts only letters, digits and underscores.
    const char* name;
    void (*apply)(const QString& path);
};

class NeverReadPreferences : public RunPreferences, public ::testing::WithParamInterface<PreferenceDamage> {};

// Each round spoils one file and leaves the other readable, so either one alone has to be enough
// to stop the run.
TEST_P(NeverReadPreferences, ARunWhosePreferencesWereNeverReadDoesNotStart) {
    for (const QString& damaged : {daemonPreferences, applicationPreferences}) {
        SCOPED_TRACE(damaged.toStdString());
        GetParam().apply(damaged);
        const qint64 size = QFileInfo(damaged).size();
        NorvaneDaemonController& run = *controller;
        // Set by hand, so that the false expected below can only come from ExecuteBackup giving
        // up.
        run.mIsRunning = true;
        TraceCapture trace;
        run.ExecuteBackup();
        EXPECT_FALSE(run.mIsRunning);
        EXPECT_FALSE(run.mIsBackupRunning);
        EXPECT_TRUE(sessionFile().contains("The preference file " + damaged + " could not be read"))
            << sessionFile().toStdString();
        EXPECT_EQ(schedulerState(), "0");
        // Only the enlarged file is past the bound. The one cut short is tiny and fails for its
        // content, so no message about its size is expected.
        if (size > FileSizeLimit::kSharedFile) {
            EXPECT_TRUE(trace.contains(
                QString("The file %1 is of %2 bytes, larger than any such file: it is not read")
                    .arg(damaged)
                    .arg(size)))
                << trace.lines().join('\n').toStdString();
        }
        // Makes this file readable again before the next round and removes the log, so the next
        // round depends on the other file and on fresh text alone.
        PropertyList::write(damaged, QVariantMap());
        QFile::remove(controller->mSessionFilePath);
    }
    for (const auto& start : toolStarts())
        EXPECT_FALSE(start.list.contains(root.path("home/alice/Set"))) << "no file of the set is sent";
}

INSTANTIATE_TEST_SUITE_P(Damages, NeverReadPreferences,
                         ::testing::Values(PreferenceDamage{"CutShort", damage},
                                           PreferenceDamage{"Of50MB", enlargeTo50MB}),
                         [](const ::testing::TestParamInfo<PreferenceDamage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
