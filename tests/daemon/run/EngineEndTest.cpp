// The end of a transfer engine during a scheduled run: retries and their delays, the tunnel given
// up after repeated failures, the hand-over of the writer's later lists, and the command lines
// of an engine started on a further list.
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

namespace {

// Looked for in the session file letter for letter, so the two blanks before "backup" belong to
// it.
const QString kConnectionFailed = QStringLiteral("Unable to continue  backup operation. Reason: Connection "
                                                 "Failed. Unable to connect to the server. Try later.");
// Exit code 10 is rsync's code for an error in socket I/O, here a refused connection, and the
// engine answers it with a retry.
const QString kSocketFailure =
    QStringLiteral("rsync: failed to connect to storage.example: Connection refused "
                   "(111)\nrsync error: error in socket IO (code 10) at "
                   "clientserver.c(122)\n");

class EngineEnd : public RunEndFixture {};

// The counts on both sides of each change are tried: between 6 and 7 the wait goes from 10 to 120
// seconds, and between 14 and 15 it goes back to 10.
TEST(EngineEndDelays, RetriesOneToSixAndFifteenOnWaitTenSecondsTheOthersTwoMinutes) {
    const struct {
        int count;
        double seconds;
    } cases[] = {{1, 10}, {2, 10}, {6, 10}, {7, 120}, {8, 120}, {13, 120}, {14, 120}, {15, 10}, {16, 10}};
    for (const auto& check : cases)
        EXPECT_EQ(NorvaneDaemonController::retryDelaySeconds(check.count), check.seconds) << check.count;
}

// The tool fails at every start, so the run can end only by using up its retries. The count begins
// near the limit to keep the number of starts small.
TEST_F(EngineEnd, AFailingEngineIsStartedAgainUntilItsCountPassesFifteenThenTheRunEndsAsAConnectionFailure) {
    prepareRun(1, true);
    toolWritesErrors(kSocketFailure);
    // Thirteen retries have already failed: the 14th, 15th and 16th remain.
    controller->mRun.mRetryCountEngine1 = 13;
    controller->processLoadSharingForEngine(controller->engineOne());

    // By the delay table above, the counts 14, 15 and 16 stand for 120, 10 and 10 seconds. The 30
    // seconds allowed here therefore rely on the run's waits being scaled down.
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }, 30000));
    // The first start fails and makes the count 14, the next two failures make it 15 and 16, and
    // the failure of the fourth start ends the run.
    EXPECT_EQ(toolStarts().size(), 4);
    EXPECT_EQ(occurrences(sessionFile(), kConnectionFailed), 1);
    EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 0);
    EXPECT_EQ(schedulerState(), "0");
    // The count does not outlive the run, so the next one begins with all its retries.
    EXPECT_EQ(controller->mRun.mRetryCountEngine1, 0);
    EXPECT_FALSE(engineRuns(1));
}

// When engine one goes from 0 to 1, a count of 10 or more at the other engine drops to 5, while 9
// and 0 stay as they are. An engine close to its limit thus gets further tries once the trouble is
// seen to be shared.
TEST_F(EngineEnd, TheFirstRetryOfOneEngineGivesTheOtherEngineRetriesAgain) {
    const struct {
        int otherCount;
        int otherCountAfter;
    } cases[] = {{12, 5}, {10, 5}, {9, 9}, {0, 0}};
    prepareRun(1, true);
    controller->mRunWaitScale = 100; // the retry itself is not waited for here
    for (const auto& check : cases) {
        // Each case puts engine one back to 0, because only the step from 0 to 1 touches the other
        // engine's count.
        controller->mRun.mRetryCountEngine1 = 0;
        controller->mRun.mRetryCountEngine2 = check.otherCount;
        // The flag makes the end that follows a failed one, which is retried. It is set again
        // before every call that is to count as a failure.
        controller->mRun.mEngineOneRetryFlag = true;
        controller->processFinishedOfEngine(controller->engineOne());
        EXPECT_EQ(controller->mRun.mRetryCountEngine1, 1);
        EXPECT_EQ(controller->mRun.mRetryCountEngine2, check.otherCountAfter) << check.otherCount;
    }
    // Only the first retry does it.
    controller->mRun.mRetryCountEngine2 = 12;
    // Engine one's count is still 1 from the last case, so this failure is its second and the 12
    // of engine two must stay.
    controller->mRun.mEngineOneRetryFlag = true;
    controller->processFinishedOfEngine(controller->engineOne());
    EXPECT_EQ(controller->mRun.mRetryCountEngine2, 12);
}

// The daemon has no one to ask whether the files may go in clear: a tunnel that fails again ends
// the run as a connection failure, SSL stays on, and a desktop notice says why.
TEST_F(EngineEnd, ASecondFailureThroughTheTunnelEndsTheRunAndSSLStaysOn) {
    const QString preferences =
        controller->pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath);
    // The stored SSL choice is switched on before the run, so that the check at the end can tell
    // whether the run has changed it.
    PropertyList::write(preferences, QVariantMap{{"SKeyL", true}});
    prepareRun(2, true);
    toolKeepsRunning();
    // The tunnel needs the real stunnel4 program. An empty port means that it could not be had,
    // and the test is skipped rather than failed.
    const QString tunnelPort = startDaemonTunnel();
    if (tunnelPort.isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    // Stretches the first retry's wait of 10 seconds to 1000, so that engine one starts no tool
    // during the test and the count of starts stays at 1.
    controller->mRunWaitScale = 100;
    // Engine two is put to work with a tool that does not end by itself. The end of the run then
    // has to stop a transfer that is still going on.
    controller->processLoadSharingForEngine(controller->engineTwo());
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 1; }));
    // Engine one never started a tool here; its failures are told to the controller directly.
    controller->mRun.mEngineOneRetryFlag = true;
    controller->processFinishedOfEngine(controller->engineOne());
    EXPECT_TRUE(controller->isRunning()) << "the first retry keeps the tunnel and the run";

    controller->mRun.mEngineOneRetryFlag = true;
    controller->processFinishedOfEngine(controller->engineOne());

    // Waiting for the run alone would not do, as engine two's child must be gone as well.
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning() && !engineRuns(2); }));
    // Both the flag in memory and the stored preference are checked, since a change to either
    // would send later files in clear.
    EXPECT_TRUE(controller->mIsUseSSL);
    EXPECT_TRUE(PropertyList::readDictionary(preferences).value("SKeyL").toBool());
    // The same text has to reach the session file and the desktop notice, so it is taken from the
    // one function that makes it.
    const QString reason = RunController::keptTunnelReason();
    EXPECT_EQ(occurrences(sessionFile(), reason), 1) << sessionFile().toStdString();
    EXPECT_EQ(occurrences(sessionFile(), "Switching to alternate connection"), 0);
    EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 0);
    EXPECT_EQ(schedulerState(), "0");
    ASSERT_FALSE(windows->notices.shown.isEmpty());
    EXPECT_EQ(windows->notices.shown.last().message, reason);
    EXPECT_EQ(toolStarts().size(), 1) << "nothing is sent without the tunnel";
}

// One way of reaching the server: directly, through the tunnel, or into a machine's own folder.
// The name also becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
struct ClassicCase {
    const char* name;
    bool tunnel;
    bool multipleMac;
    const char* destination;
};

// GoogleTest finds this by the type's namespace and prints the name on a failure. Without it, the
// struct would be shown as raw bytes.
void PrintTo(const ClassicCase& check, std::ostream* out) {
    *out << check.name;
}

// The fixture is a GoogleTest Test already, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EngineEndClassicLine : public RunEndFixture, public ::testing::WithParamInterface<ClassicCase> {};

// A list handed over later goes where the first one went: through the tunnel on the tunnel's port.
TEST_P(EngineEndClassicLine, ALaterListIsSentWithTheFirstStartsPortAndItsDestination) {
    const ClassicCase& check = GetParam();
    prepareRun(1, true);
    // The direct port comes from the localized strings, and a tunnel replaces it with the port it
    // was started on.
    QString port = TSLocalizedString("NonSSLPort");
    if (check.tunnel) {
        port = startDaemonTunnel();
        if (port.isEmpty())
            GTEST_SKIP() << "stunnel4 is not installed";
    }
    // Set for every case, so that the direct ones do not depend on what prepareRun leaves in the
    // flag.
    controller->mIsUseSSL = check.tunnel;
    if (check.multipleMac) {
        // A folder per machine needs both the account's entry in this file and the destination
        // path set below. The folder then ends the destination, as in tessary/MYMAC_MAC/.
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kMultiplePCStateFilePath),
            QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                              {"MultipleMacFolderName", "MYMAC_MAC"}}}});
        controller->mDestinationPath = "MYMAC_MAC";
    }
    controller->processLoadSharingForEngine(controller->engineOne());
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 1; }));

    const ToolStart start = toolStarts().first();
    // The lists are compared as a whole, so the order of the arguments counts as well as their
    // presence. Engine one has application file 12 as its error log.
    const QStringList expected = {"--relative",
                                  "-z",
                                  "--compress",
                                  "-v",
                                  "-t",
                                  "--inplace",
                                  "--bwlimit=32765",
                                  "--timeout=900",
                                  "--port=" + port,
                                  "--errlog-from=" + controller->pathForApplicationFile(12),
                                  "--progress",
                                  "--block-size=30720",
                                  "--files-from=" + sourceList(1),
                                  "/",
                                  check.destination};
    EXPECT_EQ(start.arguments, expected);
    // The password travels as an environment entry of the child. Its dollar signs, blank and
    // umlaut must arrive unchanged; a shell would replace the two dollar signs by its process
    // number and split the text at the blank.
    EXPECT_EQ(start.password, "RSYNC_PASSWORD=pa$$ wörd");
    EXPECT_TRUE(qgetenv("RSYNC_PASSWORD").isEmpty()) << "the password stays out of the daemon's environment";
}

// Through the tunnel the host becomes localhost, because the tool talks to the local end and the
// tunnel carries the data on.
INSTANTIATE_TEST_SUITE_P(
    Destinations, EngineEndClassicLine,
    ::testing::Values(ClassicCase{"Direct", false, false, "alice@storage.example::tessary/"},
                      ClassicCase{"Tunnel", true, false, "alice@localhost::tessary/"},
                      ClassicCase{"MultipleMac", false, true, "alice@storage.example::tessary/MYMAC_MAC/"}),
    [](const ::testing::TestParamInfo<ClassicCase>& info) { return std::string(info.param.name); });

TEST_F(EngineEnd, AnOrkaListIsSentWithTheThrottleProxyKeyAndCancelFiles) {
    prepareRun(2, true);
    controller->mIsOrkaUser = true;
    // These two members hold the whole argument with its option name, whereas the key member below
    // holds the bare path and gets its option name when the command line is built.
    controller->mBandwidthFilePath1 = "--bw-file=" + root.path("throttle/bandwidth.txt");
    controller->mBandwidthFilePath2 = "--bw-file=" + root.path("throttle/NVThrottleB.txt");
    controller->mPrivateKeyFilePath = root.path("tskey.txt");
    // With the proxy off, the option still goes to the tool, with nothing after the equals sign.
    PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kProxySetting),
                        QVariantMap{{"ProxyEnable", 0}});
    // Puts the key argument, if there is one, between the proxy and the cancel file. The engine's
    // number decides the error log, 12 or 13, and the source list.
    const auto expected = [this](int engine, const QString& bandwidth, const QStringList& key) {
        return QStringList{"--relative",
                           "--add-progress",
                           "--xml-output",
                           "--timeout=900",
                           "--errlog-from=" + controller->pathForApplicationFile(engine == 1 ? 12 : 13),
                           "--temp=" +
                               controller->pathForApplicationFile(NorvaneDaemonController::kRootUserFolder),
                           "--port=443",
                           bandwidth,
                           "--proxy="} +
               key +
               QStringList{"--chk-cancel=" + controller->schedulerCancelFilePath(),
                           "--files-from=" + sourceList(engine), "/", "alice@storage.example::tessary/"};
    };

    // Engine two goes first, while no default-key record exists for the account; its line must
    // therefore name the key file.
    controller->processLoadSharingForEngine(controller->engineTwo());
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 1; }));
    EXPECT_EQ(toolStarts()[0].arguments,
              expected(2, controller->mBandwidthFilePath2, {"--pvt-key=" + root.path("tskey.txt")}))
        << "an account with its own key names the key file";
    EXPECT_EQ(toolStarts()[0].password, "ORKA_PASSWORD=pa$$ wörd");
    EXPECT_FALSE(controller->mIsUseSSL);

    // From here on the account is marked as using the default key, and engine one's line must
    // leave the key argument out.
    PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kDefaultKeyPath),
                        QVariantMap{{"alice", "DEFAULT"}});
    controller->processLoadSharingForEngine(controller->engineOne());
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 2; }));
    EXPECT_EQ(toolStarts()[1].arguments, expected(1, controller->mBandwidthFilePath1, {}));
}

TEST_F(EngineEnd, ARunWrittenAsOneListNeverAsksForAnotherAndEndsCompleted) {
    prepareRun(1, true);
    // The tool of this test reports no progress, so the counts are set by hand. One success out of
    // one file lets the run end as completed.
    controller->mRun.mTotalFileCount = controller->mRun.mSuccessCount = 1;
    controller->mRun.mFilesEnumerationComplete = true;
    controller->processLoadSharingForEngine(controller->engineOne());

    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    EXPECT_EQ(controller->mRun.mBackupsetCountOnTheFly, 0) << "no next list was asked for";
    EXPECT_EQ(toolStarts().size(), 1);
    EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 1);
    EXPECT_EQ(occurrences(sessionFile(), "Number of files backed up: 1  file(s)"), 1);
    EXPECT_EQ(schedulerState(), "0");
    // The record of running transfer processes must not outlive the run.
    EXPECT_FALSE(QFileInfo::exists(controller->transferProcessesPath()));
}

TEST_F(EngineEnd, AnEngineWaitsForTheWriterTakesItsNextListAndReadsItsErrorFileOncePerList) {
    prepareRun(2, false);
    // Shortens the waits to a fiftieth, so that the pause below spans several rounds of waiting
    // for the writer.
    controller->mRunWaitScale = 0.02;
    toolWritesErrors("SFERROR: \"/home/alice/file0\",\"Permission denied\"\n");
    controller->mRun.mTotalFileCount = 3;
    controller->mRun.mSuccessCount = 2;
    controller->processLoadSharingForEngine(controller->engineOne());
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 1 && !engineRuns(1); }));
    // The engine has ended; with no list ready it waits for the writer, several times over.
    runEventsFor(1500);
    EXPECT_EQ(toolStarts().size(), 1);
    EXPECT_TRUE(controller->isRunning());

    // Lists are numbered from 0, so list number 2 raises the count of written lists to 3.
    writeList(2, {"/home/alice/later"});
    controller->mRun.mBackupsetFileCount = 3;
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 2 && !engineRuns(1); }));
    EXPECT_EQ(toolStarts()[1].list, "/home/alice/later");
    // The later list is put into engine one's own source list file, the one its command line
    // names.
    EXPECT_EQ(tessaryExtension::loadStringFromFile(sourceList(1)), "/home/alice/later");

    // Only with this flag does an engine without a list stop waiting, and the run can end.
    controller->mRun.mFilesEnumerationDone = true;
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    EXPECT_EQ(schedulerState(), "0");
    // The error file is read once per list the engine ran, however long it waited.
    EXPECT_EQ(occurrences(controller->mEngineOneErrorStr, "/home/alice/file0"), 2);
    // The engine's error text grows with each list and holds the file twice, but the session file
    // reports it once.
    EXPECT_EQ(occurrences(sessionFile(), "Error: \"/home/alice/file0"), 1) << sessionFile().toStdString();
}

// A classic engine takes its first list at once and starts once its size run has measured it.
// Engine one, through with its first list while engine two's size run still goes on, is given
// the list after both first lists, and the run waits for engine two: every list is sent once.
TEST_F(EngineEnd, AnEngineEndingBeforeTheOtherHasStartedTakesTheListAfterBothFirstLists) {
    const QString quota = NorvaneDaemonController::fillTemplate(
        controller->pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath), {"alice"});
    // The quota file must be there with free space, 1000 less 10, which is the 990 set in memory
    // below.
    QDir().mkpath(QFileInfo(quota).path());
    PropertyList::write(quota, QVariantMap{{"TOTALQUOTASIZE", 1000.0}, {"USEDQUOTASIZE", 10.0}});
    controller->mTotalAvailableQuota = 990;
    // With three lists, engine one has list 2 to go on with; with two, nothing is left for it and
    // it must wait for the other engine without ending the run.
    for (const int lists : {3, 2}) {
        prepareRun(0, false);
        // The controller serves both rounds, so the end state and the log-once flag of the first
        // must be cleared before the second.
        controller->resetRunEndState();
        controller->mLogOnce = false;
        // The tool's start records are emptied, or the second round would count the starts of the
        // first.
        QDir(root.path("tool/starts")).removeRecursively();
        QDir().mkpath(root.path("tool/starts"));
        // The hold is in place before either engine is fired; otherwise engine two might get
        // through before engine one has ended.
        holdToolOn(sourceList(2));
        QStringList paths;
        for (int number = 0; number < lists; ++number)
            paths << QString("/home/alice/list%1").arg(number);
        controller->mRun.mBackupsetFileCount = lists;
        controller->fireBackupProcessForEnginge1WithFile(writeList(0, {paths[0]}));
        controller->fireBackupProcessForEnginge2WithFile(writeList(1, {paths[1]}));
        for (int number = 2; number < lists; ++number)
            writeList(number, {paths[number]});
        controller->mRun.mFilesEnumerationDone = true;
        // A size run names the same list as the transfer that follows it. The timeout argument
        // marks the transfers, so only these are counted.
        const auto sent = [this](const QString& path) {
            const QList<ToolStart> starts = toolStarts();
            return std::count_if(starts.begin(), starts.end(), [&](const ToolStart& start) {
                return start.list == path && start.arguments.contains("--timeout=900");
            });
        };
        const QString engineOnesLast = paths[lists == 3 ? 2 : 0];
        ASSERT_TRUE(runEventsUntil([&] { return sent(engineOnesLast) == 1 && !engineRuns(1); })) << lists;
        // Gives a run that ends too early, or a list sent twice, half a second to show itself.
        runEventsFor(500);
        EXPECT_TRUE(controller->isRunning()) << lists << ": engine two has not started yet";
        EXPECT_EQ(sent(paths[1]), 0) << lists;

        // Only now can engine two's size run end and its transfer begin.
        letToolGoOn(sourceList(2));
        ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); })) << lists;
        for (const QString& path : paths)
            EXPECT_EQ(sent(path), 1) << lists << " lists: " << path.toStdString();
    }
}

// An engine's end is told a moment after its child has ended. Two engines ending within that
// moment: the run is over only once both ends are told, so the errors of the one told last are
// read and reported too.
TEST_F(EngineEnd, TwoEnginesEndingTogetherHaveBothTheirErrorFilesRead) {
    prepareRun(0, false);
    toolWritesErrors("SFERROR: \"/home/alice/file0\",\"Permission denied\"\n");
    holdToolOn(sourceList(2));
    // Both lists are taken by the two first starts, so neither engine has another one to go on
    // with.
    controller->mRun.mBackupsetFileCount = 2;
    controller->fireBackupProcessForEnginge1WithFile(writeList(0, {"/home/alice/list0"}));
    controller->fireBackupProcessForEnginge2WithFile(writeList(1, {"/home/alice/list1"}));
    controller->mRun.mFilesEnumerationDone = true;
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 2 && !engineRuns(1); }));
    letToolGoOn(sourceList(2));

    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    // Each engine has an error file of its own and ran one list, so each text holds the line
    // exactly once.
    EXPECT_EQ(occurrences(controller->mEngineOneErrorStr, "/home/alice/file0"), 1);
    EXPECT_EQ(occurrences(controller->mEngineTwoErrorStr, "/home/alice/file0"), 1)
        << daemonTrace().right(3000).toStdString();
}

TEST_F(EngineEnd, ARetryOfARunThatHasEndedStartsNothingInTheNextRun) {
    prepareRun(1, true);
    controller->mRun.mEngineOneRetryFlag = true;
    controller->processFinishedOfEngine(controller->engineOne());
    // The retry is already waiting when the run's state is reset. It belongs to the old run and
    // must not start the tool.
    controller->resetRunEndState();
    runEventsFor(300);
    EXPECT_TRUE(toolStarts().isEmpty());
}

// What an engine sent counts at once: its end stores the run's used space, the total stays, and
// the next run's quota check goes by the stored figure.
TEST_F(EngineEnd, EachEngineEndStoresTheRunsUsedSpaceForTheNextRunsQuotaCheck) {
    const QString quotaFile = NorvaneDaemonController::fillTemplate(
        controller->pathForApplicationFile(NorvaneDaemonController::kUserDetailsPath), {"alice"});
    // The figures are stored as encrypted text, so the test writes them and reads them back
    // through the same pair of functions.
    PropertyList::write(quotaFile, QVariantMap{{"TOTALQUOTASIZE", tessaryExtension::encryptedString("100.0")},
                                               {"USEDQUOTASIZE", tessaryExtension::encryptedString("50.0")}});
    prepareRun(1, true);
    controller->mIsOrkaUser = true;
    controller->mUsedQuota = 80.5;
    // Without the retry flag this is an ordinary end, which stores the used space and lets the run
    // finish.
    controller->processFinishedOfEngine(controller->engineOne());
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));

    const QVariantMap stored = PropertyList::readDictionary(quotaFile);
    // The 80.5 of this run replaces the stored 50 and is written with six decimals. The total is
    // compared as a number, so its decimals do not matter.
    EXPECT_EQ(tessaryExtension::decryptedString(stored.value("USEDQUOTASIZE").toString()), "80.500000");
    EXPECT_DOUBLE_EQ(tessaryExtension::decryptedString(stored.value("TOTALQUOTASIZE").toString()).toDouble(),
                     100);
    // The figure in memory is cleared, so the check has to fetch the used space from the file.
    controller->mUsedQuota = 0;
    EXPECT_TRUE(controller->quota().isQuotaExceededAfterRefresh(controller->quota().refreshQuotaBeforeRun()));
}

} // namespace
