/*
 * Drives the controller's engine starts against a recording tool and compares the arguments,
 * password and list that the tool received. The tests first write the property lists and
 * controller fields a start depends on, then start an engine directly, hand over a list or call
 * ExecuteBackup for the whole path. Results arrive through the event loop, so the tests run events
 * until a start, a trace line or a finished enumeration shows up. Other tests cover starts that
 * must not happen, the throttle files, the progress figure and the state a new run resets.
 */
#include "Clock.h"
#include "Extention.h"
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// An engine started on a list, as the file-list writer starts it: the tool records its
// arguments and the password it found in its environment.
class EngineStartRun : public RunEndFixture {
protected:
    // The destination "/" stands for no folder of its own: the classic command line then ends in
    // plain "::tessary", and the Orka one in "::tessary/".
    EngineStartRun() {
        toolKeepsRunning();
        prepareRun(0, false);
        controller->mDestinationPath = "/";
    }
    // Writes the account's multiple-computer setting and points the run at the folder. The
    // destination is set even when enabled is "0", so the cases with "0" show that the stored
    // flag, not the folder name, decides whether the folder reaches the command line.
    void setMultipleMac(const QString& enabled, const QString& folder) {
        const QString path =
            controller->pathForApplicationFile(NorvaneDaemonController::kMultiplePCStateFilePath);
        QDir().mkpath(QFileInfo(path).path());
        PropertyList::write(path, QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", enabled},
                                                                    {"MultipleMacFolderName", folder}}}});
        controller->mDestinationPath = folder;
    }
    // Starts the engine on a one-line list and returns the tool's start.
    ToolStart startEngine(int engine) {
        const QString list = writeList(0, {"/home/alice/a.txt"});
        if (engine == 1)
            controller->fireBackupProcessForEnginge1WithFile(list);
        else
            controller->fireBackupProcessForEnginge2WithFile(list);
        // The start counts only once its list has been recorded. value(0) yields an empty
        // ToolStart while there is no record, so polling early does no harm, and on a timeout the
        // caller gets that empty value along with the failed expectation. It is also the oldest
        // record, so a test that starts an engine twice clears tool/starts in between.
        EXPECT_TRUE(runEventsUntil([this] { return !toolStarts().value(0).list.isEmpty(); }));
        return toolStarts().value(0);
    }
    QString path(unsigned index) const { return controller->pathForApplicationFile(index); }
    QStringList withTool(const QStringList& arguments) const {
        return QStringList{controller->mTessaryExecutorPath} + arguments;
    }
};

// Through the tunnel, the port is the one the daemon's own tunnel holds.
TEST_F(EngineStartRun, ClassicCommandLinesNameThePortTheTunnelAndTheMultipleComputerFolder) {
    // The tunnel's port is known only once it has been started, so it is taken from here for the
    // expected arguments. An empty result skips the test.
    const QString tunnelPort = startDaemonTunnel();
    if (tunnelPort.isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    const struct {
        const char* name;
        bool ssl;
        const char* multipleMac;
        const char* destination;
    } cases[] = {
        {"direct", false, "0", "alice@storage.example::tessary"},
        {"through the tunnel", true, "0", "alice@localhost::tessary"},
        {"direct, own folder", false, "1", "alice@storage.example::tessary/MYMAC_MAC"},
        {"tunnel, own folder", true, "1", "alice@localhost::tessary/MYMAC_MAC"},
    };
    for (const auto& check : cases) {
        controller->engineOne()->stopProcess();
        runEventsUntil([this] { return !engineRuns(1); });
        // Records are cleared only after engine one has ended. Otherwise startEngine would find
        // the previous case's start at position 0 and return it at once.
        QDir(root.path("tool/starts")).removeRecursively();
        QDir().mkpath(root.path("tool/starts"));
        setMultipleMac(check.multipleMac, "MYMAC_MAC");
        controller->mIsUseSSL = check.ssl;
        const ToolStart start = startEngine(1);
        // The whole line is compared, order included. Counting from 0, the error file is argument
        // 9, the list 12 and the destination 14, which are the positions later tests look up. With
        // SSL on, both the port and the host change: the last case uses the tunnel's port and ends
        // in alice@localhost::tessary/MYMAC_MAC.
        EXPECT_EQ(start.arguments,
                  (QStringList{"--relative", "-z", "--compress", "-v", "-t", "--inplace", "--bwlimit=32765",
                               "--timeout=900",
                               "--port=" + (check.ssl ? tunnelPort : TSLocalizedString("NonSSLPort")),
                               "--errlog-from=" + path(12), "--progress", "--block-size=30720",
                               "--files-from=" + path(10), "/", check.destination}))
            << check.name;
        // The dollar signs, the space and the non-ASCII letter must reach the tool unchanged,
        // which would fail if the password were expanded by a shell or narrowed to ASCII.
        EXPECT_EQ(start.password, "RSYNC_PASSWORD=pa$$ wörd") << check.name;
        EXPECT_EQ(start.list, "/home/alice/a.txt") << check.name;
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("RSYNC_PASSWORD")) << "the daemon's own environment stays clean";
}

TEST_F(EngineStartRun, EngineTwoUsesItsOwnFilesAndLeavesTheElapsedTimeToEngineOne) {
    // Engine two's error file has index 13 and its source list 11, against 12 and 10 for engine
    // one. The file is filled beforehand so that its removal at the start can be seen.
    const QString oldErrors = path(13);
    QDir().mkpath(QFileInfo(oldErrors).path());
    tessaryExtension::saveToFile("old error", oldErrors);
    const ToolStart start = startEngine(2);
    EXPECT_EQ(start.arguments.value(9), "--errlog-from=" + oldErrors);
    EXPECT_EQ(start.arguments.value(12), "--files-from=" + path(11));
    EXPECT_EQ(start.password, "RSYNC_PASSWORD=pa$$ wörd");
    EXPECT_FALSE(QFileInfo::exists(oldErrors)) << "the last run's errors are not read as this run's";
    EXPECT_EQ(controller->backupRestoreElapsedTimer, nullptr);
    EXPECT_EQ(controller->mRun.mBackupsetCountOnTheFly, 0);

    // Starting engine one in the same run creates the timer and moves the count from 0 to 1. This
    // shows that the null timer and zero count above come from engine two leaving them alone, not
    // from a run that never sets them.
    controller->fireBackupProcessForEnginge1WithFile(writeList(1, {"/home/alice/b.txt"}));
    ASSERT_NE(controller->backupRestoreElapsedTimer, nullptr);
    EXPECT_TRUE(controller->backupRestoreElapsedTimer->isActive());
    EXPECT_EQ(controller->mRun.mBackupsetCountOnTheFly, 1);
}

TEST_F(EngineStartRun, OrkaCommandLinesCarryTheirControlFilesAndTheKeyOnlyForAnOwnKey) {
    NorvaneDaemonController& run = *controller;
    run.mIsOrkaUser = true;
    run.mIsUseSSL = true;
    // The rate file paths must be set before an Orka start: without them the command line has no
    // value for {bandwidth} and the engine is refused.
    run.setOrkaBandwidthFileForUser("alice");
    const QString throttle = QDir::cleanPath(path(27));
    const QString cancel = run.schedulerCancelFilePath();

    // The default key, no proxy, one computer.
    const QString defaultKeys = path(92);
    QDir().mkpath(QFileInfo(defaultKeys).path());
    PropertyList::write(defaultKeys, QVariantMap{{"alice", "DEFAULT"}});
    ToolStart start = startEngine(1);
    // Without a proxy the option is still passed, as an empty "--proxy=", while "--pvt-key" is
    // left out altogether. That makes 13 arguments, with the destination at position 12.
    EXPECT_EQ(
        start.arguments,
        (QStringList{"--relative", "--add-progress", "--xml-output", "--timeout=900",
                     "--errlog-from=" + path(12), "--temp=" + path(NorvaneDaemonController::kRootUserFolder),
                     "--port=443", "--bw-file=" + throttle, "--proxy=", "--chk-cancel=" + cancel,
                     "--files-from=" + path(10), "/", "alice@storage.example::tessary/"}));
    EXPECT_EQ(start.password, "ORKA_PASSWORD=pa$$ wörd");
    EXPECT_FALSE(run.mIsUseSSL) << "Orka never goes through the tunnel";

    // Engine two with the account's own key, a proxy and a multiple-computer folder.
    PropertyList::write(defaultKeys, QVariantMap{{"alice", "OWN"}});
    // The proxy password is stored encrypted, as the controller expects to read it. The plain text
    // is then searched for in both the arguments and the trace.
    PropertyList::write(path(82),
                        QVariantMap{{"ProxyEnable", 1},
                                    {"ProxyAddress", "proxy.example"},
                                    {"ProxyPort", "3128"},
                                    {"ProxyAuthEnable", 1},
                                    {"ProxyUserName", "pat"},
                                    {"ProxyPassword", tessaryExtension::encryptedString("proxy-secret")}});
    setMultipleMac("1", "MYMAC_MAC");
    run.mPrivateKeyFilePath = path(NorvaneDaemonController::kScheduleBackupFolderPath) + "/tskey.txt";
    QDir(root.path("tool/starts")).removeRecursively();
    QDir().mkpath(root.path("tool/starts"));
    start = startEngine(2);
    // The own key adds one argument at position 9, so the cancel file moves from 9 to 10 and the
    // destination from 12 to 13. The size is asserted first because the positions below rely on
    // it.
    ASSERT_EQ(start.arguments.size(), 14) << start.arguments.join(' ').toStdString();
    // Engine two reads its rate from NVThrottleB.txt, which lies in the same folder as engine
    // one's throttle file.
    EXPECT_EQ(start.arguments.value(7), "--bw-file=" + QFileInfo(throttle).dir().filePath("NVThrottleB.txt"));
    EXPECT_TRUE(start.arguments.value(8).startsWith("--proxy=pat@"))
        << start.arguments.value(8).toStdString();
    EXPECT_EQ(start.arguments.value(9), "--pvt-key=" + run.mPrivateKeyFilePath);
    EXPECT_EQ(start.arguments.value(10), "--chk-cancel=" + cancel);
    EXPECT_EQ(start.arguments.value(13), "alice@storage.example::tessary/MYMAC_MAC/");
    EXPECT_FALSE(start.arguments.join(' ').contains("proxy-secret"))
        << "the proxy password stays off the line";
    EXPECT_FALSE(daemonTrace().contains("proxy-secret"));
}

TEST_F(EngineStartRun, AFolderNameThatWouldLeaveTheAccountIsNotUsed) {
    // "../other-account" would climb out of the account's own folder on the server. The name is
    // dropped and the run falls back to the plain destination instead of being refused.
    setMultipleMac("1", "../other-account");
    const ToolStart start = startEngine(1);
    EXPECT_EQ(start.arguments.value(14), "alice@storage.example::tessary");
}

TEST_F(EngineStartRun, AnEngineWhoseListIsMissingIsNotStartedAndTheRunHearsOfItsEnd) {
    // No list was written under number 7, so the path names a file that does not exist.
    controller->fireBackupProcessForEnginge1WithFile(controller->scheduleBackupListPath(7));
    EXPECT_TRUE(daemonTrace().contains("fireBackupProcessForEnginge1WithFile: 1 source file not exist"));
    EXPECT_FALSE(engineRuns(1));
    // The engine's end is reported through the event loop even though no process ran. Without that
    // report the run would wait for an engine that never started.
    EXPECT_TRUE(
        runEventsUntil([] { return daemonTrace().contains("Start of processFinishedOfEngine"); }, 5000));
    EXPECT_TRUE(toolStarts().isEmpty());
}

// The engine would otherwise be left with its earlier list, or with none: the run stops, and the
// session log says why.
TEST_F(EngineStartRun, AListThatCannotBecomeTheSourceFileStopsTheRunWithoutAnEngine) {
    const struct {
        const char* name;
        bool handedOver;
    } cases[] = {{"first list", false}, {"handed-over list", true}};
    for (const auto& check : cases) {
        NorvaneDaemonController& run = *controller;
        prepareRun(3, true);
        run.resetRunEndState();
        run.mLogOnce = false;
        // An earlier list is left in place so that the case can show it is gone afterwards, and
        // cannot be sent by mistake.
        tessaryExtension::saveToFile("/home/alice/earlier.txt", sourceList(1));
        // A directory at the ".part" path cannot be opened as a file, and the folder inside keeps
        // it from being removed as an empty one. This makes writing the source list fail.
        QDir().mkpath(sourceList(1) + ".part/inside");
        if (check.handedOver)
            EXPECT_FALSE(run.continueBackupOrRestoreForEngine(run.engineOne())) << check.name;
        else
            run.fireBackupProcessForEnginge1WithFile(writeList(0, {"/home/alice/a.txt"}));
        // The session log is kept between the two cases, so the count adds up: one line after the
        // first list, two after the handed-over one.
        EXPECT_EQ(occurrences(sessionFile(),
                              "the list of files to transfer could not be written to " + sourceList(1)),
                  check.handedOver ? 2 : 1)
            << check.name;
        EXPECT_FALSE(run.isRunning()) << check.name;
        EXPECT_FALSE(QFileInfo::exists(sourceList(1))) << check.name;
        QDir(sourceList(1) + ".part").removeRecursively();
    }
    // Gives a delayed start time to appear, since an immediate check could pass before the tool
    // had recorded anything.
    runEventsFor(1500);
    EXPECT_TRUE(toolStarts().isEmpty());
    EXPECT_FALSE(engineRuns(1) || engineRuns(2));
}

TEST_F(EngineStartRun, AtTheQuotaStopEngineOneReportsItAndEngineTwoStaysSilent) {
    NorvaneDaemonController& run = *controller;
    const QString quota =
        NorvaneDaemonController::fillTemplate(path(NorvaneDaemonController::kUserDetailsPath), {"alice"});
    QDir().mkpath(QFileInfo(quota).path());
    PropertyList::write(quota, QVariantMap{{"TOTALQUOTASIZE", 100.0}, {"USEDQUOTASIZE", 95.0}});
    run.mUsedQuota = 95;
    run.bNoBackup2GBLimit = true;
    const QString list = writeList(0, {"/home/alice/a.txt"});

    // Engine two goes first on purpose. Once engine one has reported the quota, isFailureMessage
    // is already true and engine two's silence could no longer be seen.
    run.fireBackupProcessForEnginge2WithFile(list);
    EXPECT_FALSE(run.isFailureMessage);
    run.fireBackupProcessForEnginge1WithFile(list);
    EXPECT_TRUE(run.isFailureMessage);
    EXPECT_TRUE(sessionFile().contains("You have exceeded the allocated quota limit."));
    EXPECT_TRUE(daemonTrace().contains("sendNotificationReports 10"));
    runEventsFor(300);
    EXPECT_FALSE(engineRuns(1) || engineRuns(2));
    // The tool may still be started to send the run's own record, so the check is on the content
    // of each list and not on the number of starts.
    for (const ToolStart& start : toolStarts())
        EXPECT_FALSE(start.list.contains("/home/alice/a.txt")) << "only the run's record may be sent";
}

TEST_F(EngineStartRun, TheThrottleFileHoldsTheRateInForceForTheAccountKind) {
    NorvaneDaemonController& run = *controller;
    PropertyList::write(path(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap{{"EnableBandwidthThrottleKey", true},
                                    {"BandwidthThrottleForIdleKey", 30},
                                    {"BandwidthThrottleKey", 80}});
    // An Orka account gets the configured figure itself, a classic one gets 100 minus it: 30
    // becomes 70 and 80 becomes 20. The value under BandwidthThrottleForIdleKey applies while
    // mIsSystemInIdleState is false, and the one under BandwidthThrottleKey while it is true.
    const struct {
        bool orka;
        bool idle;
        const char* text;
    } cases[] = {{true, false, "30"}, {false, false, "70"}, {true, true, "80"}, {false, true, "20"}};
    for (const auto& check : cases) {
        run.mIsOrkaUser = check.orka;
        run.mIsSystemInIdleState = check.idle;
        run.bandwidthThrottingValueWriteToFile();
        // Index 27 is the Orka throttle file and 28 the classic one. Each has a second copy beside
        // it for engine two, and both must hold the same rate.
        const QString file = path(check.orka ? 27 : 28);
        EXPECT_EQ(tessaryExtension::loadStringFromFile(file), check.text) << check.orka << check.idle;
        EXPECT_EQ(tessaryExtension::loadStringFromFile(QFileInfo(file).dir().filePath("NVThrottleB.txt")),
                  check.text);
    }
    // Unpaused, these settings would write "30" for an Orka account. The file must stay at "-1",
    // or a rate refresh would set a paused run going again.
    run.isPause = true;
    run.mIsSystemInIdleState = false;
    tessaryExtension::saveToFile("-1", path(27));
    run.mIsOrkaUser = true;
    run.bandwidthThrottingValueWriteToFile();
    EXPECT_EQ(tessaryExtension::loadStringFromFile(path(27)), "-1") << "a paused run keeps its pause";
}

TEST_F(EngineStartRun, TheProgressRefreshCountsInSyncFilesAndNeverPassesTheWhole) {
    NorvaneDaemonController& run = *controller;
    // In-sync bytes count as done along with the engine's own: (1000 + 1000) / 4000 gives 50.00%.
    Extention::setTotalSizeValue(1000);
    run.engineOne()->setCumulativeSizeForSession(1000);
    run.mTotalSize = 4000;
    run.updateUIforSyncFiles();
    EXPECT_EQ(windows->progress.renderedAfterTurn(*controller).progressText, "50.00%");

    // A total of 0 must not upset the division, and 4294967296 is one more than an unsigned 32-bit
    // number can hold. The figure shown is capped at 100.00%.
    run.mTotalSize = 0;
    run.engineOne()->setCumulativeSizeForSession(4294967296.0);
    run.updateUIforSyncFiles();
    EXPECT_EQ(windows->progress.renderedAfterTurn(*controller).progressText, "100.00%");
    // This total is not held by the controller, so it is put back to 0 to keep it out of later
    // tests.
    Extention::setTotalSizeValue(0);
}

TEST_F(EngineStartRun, TheRunStartPreparesTheWindowTheRecordsAndTheCutOffBeforeTheWriterRuns) {
    NorvaneDaemonController& run = *controller;
    const QString details =
        NorvaneDaemonController::fillTemplate(path(NorvaneDaemonController::kLDBDetailsFilePath), {"alice"});
    QDir().mkpath(QFileInfo(details).path());
    PropertyList::write(details, QVariantMap());
    const QDateTime cutOff(QDate(2026, 3, 10), QTime(18, 30));
    PropertyList::write(
        path(NorvaneDaemonController::kApplicationPreferenceFile),
        QVariantMap{{"alice", QVariantMap{{"CutoffTimeKey", cutOff}, {"EnableCutoffTimeKey", true}}}});
    // SKeyL turns the tunnel on for the run: mIsUseSSL becomes true and the tool's destination
    // names localhost. No throttle is configured here, so the classic rate file ends up with
    // "100", the full rate.
    PropertyList::write(path(NorvaneDaemonController::kDeamonPreferencePath), QVariantMap{{"SKeyL", true}});
    const QString file = root.path("home/alice/a.txt");
    QDir().mkpath(QFileInfo(file).path());
    tessaryExtension::saveToFile("a", file);
    run.mSelectedFilePaths = {file};
    run.mIsBackupRunning = false;

    run.ExecuteBackup();
    EXPECT_TRUE(run.mIsUseSSL);
    EXPECT_TRUE(run.mEnableCutoffFlag);
    EXPECT_EQ(run.cutOffTime, cutOff);
    EXPECT_EQ(windows->progress.renderedAfterTurn(*controller).windowTitle, "alice: Norvane progress");
    EXPECT_EQ(windows->globalTitles, QStringList{"Scheduled backup is in progress..."});
    EXPECT_EQ(tessaryExtension::loadStringFromFile(run.schedulerCancelFilePath()), "");
    EXPECT_TRUE(QFileInfo::exists(path(NorvaneDaemonController::kMultiplePCStateFilePath)));
    const QVariantMap recorded = PropertyList::readDictionary(details);
    EXPECT_EQ(recorded.value("IsScheduleBackupRun"), true);
    EXPECT_EQ(recorded.value("ISMultiplePCEnabled"), false);
    // The timestamp is recorded with a zero offset, so it does not depend on the computer's time
    // zone.
    EXPECT_TRUE(recorded.value("BKPTimestamp").toString().endsWith(" +0000"));
    EXPECT_EQ(tessaryExtension::loadStringFromFile(path(28)), "100");

    ASSERT_TRUE(runEventsUntil([this] { return !toolStarts().value(0).list.isEmpty(); }));
    EXPECT_EQ(toolStarts()[0].list, file);
    EXPECT_EQ(toolStarts()[0].arguments.value(14), "alice@localhost::tessary");
    // Waits for the list writer to finish before the fixture is torn down, as the first list
    // reaches the tool while enumeration may still be going on.
    EXPECT_TRUE(runEventsUntil([&run] { return run.mRun.mFilesEnumerationComplete.load(); }));
}

// A run cancelled or cut off while paused, or one the daemon stopped under, left the account's
// throttle file at "-1": the next run must not start held.
TEST_F(EngineStartRun, ARunStartsUnpausedWhateverAnEarlierRunLeft) {
    NorvaneDaemonController& run = *controller;
    PropertyList::write(path(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
                        QVariantMap{{"NorvaneUsername", "alice"}});
    PropertyList::write(path(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap{{"EnableBandwidthThrottleKey", true},
                                    {"BandwidthThrottleForIdleKey", 30},
                                    {"BandwidthThrottleKey", 80}});
    run.mIsOrkaUser = true;
    // The rate is written first and the pause comes after it, so "-1" replaces a real rate and
    // pause.txt holds "1". The two assertions below confirm this starting point, without which the
    // rest would prove nothing.
    run.bandwidthThrottingValueWriteToFile();
    run.pauseResume();
    const QString throttle = path(NorvaneDaemonController::kBandwidthThrottleFilePathForOrka);
    const QString pauseFile = QFileInfo(throttle).dir().filePath("pause.txt");
    ASSERT_EQ(tessaryExtension::loadStringFromFile(throttle), "-1");
    ASSERT_EQ(tessaryExtension::loadStringFromFile(pauseFile), "1");
    // The rate changes from 30 to 45 while the run is paused. Finding "45" afterwards shows that
    // the new run worked out the rate afresh, where "30" would mean it had merely restored the one
    // from before the pause.
    PropertyList::write(path(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap{{"EnableBandwidthThrottleKey", true},
                                    {"BandwidthThrottleForIdleKey", 45},
                                    {"BandwidthThrottleKey", 80}});
    const QString file = root.path("home/alice/a.txt");
    QDir().mkpath(QFileInfo(file).path());
    tessaryExtension::saveToFile("a", file);
    run.mSelectedFilePaths = {file};
    run.mIsBackupRunning = false;

    run.ExecuteBackup();
    EXPECT_FALSE(run.isPause);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(throttle), "45") << "the rate in force, not the old run's";
    EXPECT_EQ(tessaryExtension::loadStringFromFile(QFileInfo(throttle).dir().filePath("NVThrottleB.txt")),
              "45");
    EXPECT_EQ(tessaryExtension::loadStringFromFile(pauseFile), "0");
    EXPECT_TRUE(runEventsUntil([&run] { return run.mRun.mFilesEnumerationComplete.load(); }));
}

} // namespace
