#include "DaemonTestApp.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A configuration that lost the path of one of the run's files: the scheduled run does not start,
// and its trace and session log name the key, before any list or engine is made.
TEST(RunSetUpCheck, ARunWhoseProfileLacksAKeyDoesNotStartAndNamesIt) {
    daemonTestApp();
    TempRoot root;
    // The configuration table is read once per test process: the key goes before any lookup.
    QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
    ASSERT_TRUE(table.remove("ScheduleBackupRequestSizeB"));
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));

    NorvaneDaemonController run;
    run.setWindows(std::make_unique<RecordingWindows>());
    run.gNorvaneUserName = run.guserName = "alice";
    run.mSessionFilePath = root.path("session.log");
    ASSERT_TRUE(QDir().mkpath(root.path("home/alice/Set")));
    run.mSelectedFilePaths = {root.path("home/alice/Set")};
    PropertyList::write(run.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap());
    PropertyList::write(run.pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
                        QVariantMap());
    run.mIsRunning = true;

    run.ExecuteBackup();

    EXPECT_FALSE(run.mIsRunning);
    EXPECT_FALSE(run.mIsBackupRunning);
    const QString session = tessaryExtension::loadStringFromFile(run.mSessionFilePath);
    EXPECT_TRUE(session.contains("lacks ScheduleBackupRequestSizeB")) << session.toStdString();
    EXPECT_FALSE(QFile::exists(run.pathForApplicationKey("SchedulerSourceAFilePath")));
}

} // namespace
