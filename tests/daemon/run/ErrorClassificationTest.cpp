/*
 * Feeds error texts of the two transfer engines to the controller and checks what it makes of
 * them: a retry, a stopped run, kept text, failure counts or session lines. A text enters through
 * getError, as output of an engine still running, or through parseErrorFileforEngine, which reads
 * it from that engine's error file. Both routes leave their verdict in controller fields, and
 * parseError later builds the report from the two kept engine texts. These fields outlive a single
 * call, so the looping tests set them back between rounds, while the maintenance test relies on
 * one lasting.
 */
#include "Clock.h"
#include "DaemonTestApp.h"
#include "EngineControllerFixture.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "RecordingWindows.h"
#include "TSBackupProgressLogger.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The route matters because the same words can be judged differently on each: for a classic user,
// "nvorka error: error in socket IO (code 10)" earns a retry from the error file but not from
// output.
enum class Source { Output, ErrorFile };

// Adds to the shared engine fixture a fixed tool path and the two routes by which a text reaches
// the controller.
class ErrorClassification : public EngineControllerFixture {
protected:
    // The base set-up has to run first, since the lines after it already write to controller.
    void SetUp() override {
        EngineControllerFixture::SetUp();
        // This path shows up in the kept texts, where "rsync error:" from an error file becomes
        // "/opt/tool/transfer error:", so changing it here means changing those expectations too.
        controller->mTessaryExecutorPath = "/opt/tool/transfer";
        // No account service answers here: the lookup of a moved account fails at once.
        controller->mLookupRetryWaitsMs = {0, 0, 0};
    }
    // Puts the text where parseErrorFileforEngine looks for this engine's errors. Any engine other
    // than one() gets the path of engine two. The ASSERT ends only this helper, not the test that
    // called it, although the test is still marked as failed.
    void writeErrorFile(NorvaneProcessLib* engine, const QString& text) const {
        const QString path = controller->pathForApplicationFile(
            engine == one() ? NorvaneDaemonController::kSchedulerEngine1ErrorPath
                            : NorvaneDaemonController::kSchedulerEngine2ErrorPath);
        // mkpath also succeeds when the folder is already there, so one engine's file can be
        // written again and again.
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(tessaryExtension::saveToFile(text, path));
    }

    // Sends a text down one route. The error-file route goes through the disk, so it covers
    // finding and reading the file as well as judging its content.
    void deliver(const QString& text, NorvaneProcessLib* engine, Source source) const {
        if (source == Source::Output) {
            controller->getError(text, engine);
        } else {
            writeErrorFile(engine, text);
            controller->parseErrorFileforEngine(engine);
        }
    }
};

// One row of the retry table: name labels a failure, orka picks the kind of account through
// mIsOrkaUser, and retry is the flag expected for the engine that received the text.
struct RetryCase {
    const char* name;
    bool orka;
    Source source;
    QString text;
    bool retry;
};

// What the tool writes while an engine runs (its exit status then reads 0) and what its error
// file holds when it has ended, against whether the engine is worth another try.
TEST_F(ErrorClassification, ErrorTextsDecideWhetherTheEngineIsRetried) {
    // Two lines, because output of a running classic engine is only worth a retry once the tool's
    // own error line is in it; a later row sends a connection failure without that line and
    // expects false.
    const QString refused = "rsync: failed to connect to 127.0.0.1: Connection refused (111)\n"
                            "rsync error: error in socket IO (code 10) at clientserver.c(122)\n";
    // The other tool's wording of the same failure, with 61 instead of 111 after "Connection
    // refused".
    const QString orkaRefused = "nvorka: failed to connect to store: Connection refused (61)\n"
                                "nvorka error: error in socket IO (code 10) at clientserver.c(122)\n";
    // This closing line alone earns no retry, and neither does it after a failed file, but it does
    // after a connection failure. What stands before it makes the difference.
    const QString orkaSummary =
        "nvorka error: some files could not be transferred (code 23) at main.c(1518)\n";
    // Rows are easiest to read in pairs that differ in one point, such as "out of memory", which
    // is final while the engine runs but retried from the error file. Several rows expecting false
    // also contain "Connection refused", which elsewhere earns a retry, so they show that the
    // other phrase in the text outranks it.
    const std::vector<RetryCase> cases{
        {"classic connection failure", false, Source::Output, refused, true},
        {"classic connection failure, error file", false, Source::ErrorFile, refused, true},
        {"classic timeout", false, Source::ErrorFile, "rsync error: timeout in data send/receive (code 30)",
         true},
        {"classic text without the tool's error line while running", false, Source::Output,
         "rsync: connection unexpectedly closed (0 bytes received so far) [sender]", false},
        {"classic, the other tool's error line only counts in the error file", false, Source::Output,
         "nvorka error: error in socket IO (code 10)", false},
        {"classic, the other tool's error line in the error file", false, Source::ErrorFile,
         "nvorka error: error in socket IO (code 10)", true},
        {"classic missing file", false, Source::ErrorFile,
         "SFERROR: \"/h/a.txt\",\"No such file or directory\"\n"
         "rsync error: some files could not be transferred (code 23) at main.c(1518)",
         false},
        {"classic long name", false, Source::Output,
         "rsync: mkstemp \"/h/.a.XXXX\" failed: File name too long (36)\nrsync error: some files could not "
         "be "
         "transferred (code 23)",
         false},
        {"classic I/O error", false, Source::Output,
         "IOERROR on /h/a\nrsync error: error in file IO (code 11)", false},
        {"classic cancelled account is only another failure", false, Source::Output,
         "@ERROR: account has been cancelled\nrsync error: error starting client-server protocol (code 5)",
         true},
        {"nothing but line ends", false, Source::Output, "\n\r\n\r", false},
        {"orka connection failure", true, Source::Output, orkaRefused, true},
        {"orka timeout while running", true, Source::Output, "nvorka: read error: Operation timed out (60)",
         true},
        {"orka host unknown", true, Source::ErrorFile,
         "nvorka: getaddrinfo: store 443: nodename nor servname provided, or not known", true},
        {"orka unknown text while running", true, Source::Output, "nvorka: odd message", false},
        {"orka failed files only", true, Source::ErrorFile,
         "IOERROR [/h/a.txt], : Permission denied (13)\n" + orkaSummary, false},
        {"orka summary alone", true, Source::ErrorFile, orkaSummary, false},
        {"orka: the part before the summary decides", true, Source::ErrorFile,
         "nvorka: failed to connect to store: Connection refused (61)\n" + orkaSummary, true},
        {"orka local permission", true, Source::Output,
         "nvorka: stat \"/h/a\" failed: Permission denied (13) Connection refused", false},
        {"orka local permission in the error file needs failed to stat", true, Source::ErrorFile,
         "nvorka: open \"/h/a\" failed: Permission denied (13) Connection refused", true},
        {"orka password", true, Source::ErrorFile, "@ERROR: password mismatch\nnvorka error: error (code 5)",
         false},
        {"orka server memory while running", true, Source::Output, "@ERROR: out of memory Connection refused",
         false},
        {"orka server memory in the error file", true, Source::ErrorFile,
         "@ERROR: out of memory Connection refused", true},
        {"orka protocol while running", true, Source::Output,
         "@ERROR: protocol version mismatch\nnvorka error: error starting client-server protocol (code 5)",
         false},
        {"orka verification warning", true, Source::Output,
         "WARNING: /h/a failed verification -- update retained (will try again).\nConnection refused", false},
        {"orka missing file", true, Source::ErrorFile,
         "nvorka: link_stat \"/h/a\" failed: No such file or directory (2)\nnvorka error: x (code 23)",
         false},
    };
    for (const RetryCase& test : cases) {
        // Adds the row's name to each failure below, which would otherwise not tell which text was
        // judged wrongly.
        SCOPED_TRACE(test.name);
        controller->mIsOrkaUser = test.orka;
        for (NorvaneProcessLib* engine : {one(), two()}) {
            // A flag left up by the previous round would let a row expecting true pass without any
            // work. Only these flags and the account kind are set back, so a text that leaves a
            // lasting state, such as the maintenance flag, must not join this table: it would
            // block the retries of later rows.
            controller->mRun.mEngineOneRetryFlag = controller->mRun.mEngineTwoRetryFlag = false;
            deliver(test.text, engine, test.source);
            EXPECT_EQ(engine == one() ? controller->mRun.mEngineOneRetryFlag
                                      : controller->mRun.mEngineTwoRetryFlag,
                      test.retry);
            // The verdict must stay with the engine that sent the text: a retry for engine two may
            // not raise the flag of engine one, nor the other way round.
            EXPECT_FALSE(engine == one() ? controller->mRun.mEngineTwoRetryFlag
                                         : controller->mRun.mEngineOneRetryFlag);
        }
    }
}

// The move error forces a server lookup at once (which takes the mark), even one minute after
// the account's last lookup of an earlier run.
TEST_F(ErrorClassification, AnAccountThatSeemsMovedIsRetriedAndLookedUpAtOnce) {
    controller->mIsOrkaUser = true;
    // The same name is the key in mScriptCalledUserDict, under which the time of the last lookup
    // is kept.
    controller->guserName = "olga";
    // Two signs of a moved account: the server does not accept the user, or the name of the host
    // cannot be resolved.
    for (const QString text :
         {"@ERROR: unauthorized user\nnvorka error: error starting client-server protocol (code 5)",
          "nvorka: getaddrinfo: s 443: hostname nor servname provided, or not known\n"
          "nvorka error: error in socket IO (code 10)"}) {
        // Cleared for each text, so the second one has to start a lookup by itself and cannot pass
        // on the result of the first.
        controller->mScriptCall = false;
        controller->mScriptCalledUserDict["olga"] = Clock::now().addSecs(-60);
        controller->mRun.mEngineOneRetryFlag = false;
        controller->getError(text, one());
        EXPECT_TRUE(controller->mRun.mEngineOneRetryFlag) << text.toStdString();
        EXPECT_TRUE(controller->mScriptCall) << text.toStdString();
        EXPECT_FALSE(controller->specialErrorOnAccountMove) << "the lookup takes the mark";
        // The entry was set to 60 seconds ago, so a value from the last 5 seconds can only come
        // from a new lookup; the margin allows for the time the call takes.
        EXPECT_GE(controller->mScriptCalledUserDict.value("olga"), Clock::now().addSecs(-5))
            << text.toStdString();
    }
}

TEST_F(ErrorClassification, OrkaQuotaAndEncryptionFailuresStopTheRunInsteadOfARetry) {
    controller->mIsOrkaUser = true;
    // The text also holds a refused connection, which alone would be retried, so the quota marker
    // has to win over it.
    controller->getError("[skipped-over limit] /h/a.txt\nnvorka: failed to connect: Connection refused",
                         one());
    EXPECT_TRUE(controller->mOrkaQuotaExceeded);
    EXPECT_FALSE(controller->mRun.mEngineOneRetryFlag);

    // Lowered again so that the error-file route must raise it by itself. The sign differs there:
    // a closing line that speaks of quota, not the bracketed marker in front of a path.
    controller->mOrkaQuotaExceeded = false;
    writeErrorFile(two(),
                   "nvorka error: some files could not be transferred due to quota over limit (code 23)");
    controller->parseErrorFileforEngine(two());
    EXPECT_TRUE(controller->mOrkaQuotaExceeded);

    // Emptied so that the last check speaks of the encryption message alone.
    controller->mEngineOneErrorStr.clear();
    // The window has to be showing beforehand, or finding it hidden afterwards would prove
    // nothing.
    windows->progress.present();
    controller->getError("@ERROR: encryption verification failed\nConnection refused", one());
    EXPECT_EQ(controller->mISEncFailedCount, 1);
    EXPECT_FALSE(controller->mRun.mEngineOneRetryFlag);
    EXPECT_FALSE(windows->progress.isShown());
    EXPECT_TRUE(controller->mEngineOneErrorStr.isEmpty());
}

TEST_F(ErrorClassification, MaintenanceIsNeverRetried) {
    controller->mIsOrkaUser = true;
    // "Connection refused" is in the text on purpose: without the maintenance message before it,
    // it would speak for a retry.
    writeErrorFile(one(), "@ERROR: account is under maintenance\nnvorka error: Connection refused (code 5)");
    controller->parseErrorFileforEngine(one());
    EXPECT_TRUE(controller->mAccountUnderMaintananceErrFlag);
    EXPECT_FALSE(controller->mRun.mEngineOneRetryFlag);
    // Once the account is known to be under maintenance no later error is retried either.
    controller->getError("nvorka: failed to connect to store: Connection refused (61)", two());
    // The same kind of text is retried in the table above, so a lowered flag here comes from the
    // maintenance state that engine one's error file left behind, which holds for both engines.
    EXPECT_FALSE(controller->mRun.mEngineTwoRetryFlag);
}

// The kept text is what the end-of-run report reads: every error-file text, and from standard
// error only the verification warnings; the tool is named by its path.
TEST_F(ErrorClassification, KeptTextsHoldTheErrorFilesAndTheVerificationWarnings) {
    controller->getError("RSYNC: failed to connect: Connection refused\nrsync error: socket IO (code 10)",
                         one());
    // An ordinary failure from output is judged but not kept, even with the tool's error line in
    // it.
    EXPECT_TRUE(controller->mEngineOneErrorStr.isEmpty());
    controller->getError("WARNING: /h/a failed verification -- update retained (will try again).", one());
    writeErrorFile(one(),
                   "SFERROR: \"/h/b\",\"No such file or directory\"\nrsync error: some files (code 23)");
    controller->parseErrorFileforEngine(one());
    // An empty error file must add nothing to the kept text, not even a line end.
    writeErrorFile(two(), "");
    controller->parseErrorFileforEngine(two());
    // Texts are kept in the order they arrived, each closed by one line end. The tool's name is
    // replaced only in front of "error:", and the file line before it stays as it was.
    EXPECT_EQ(
        controller->mEngineOneErrorStr,
        "WARNING: /h/a failed verification -- update retained (will try again).\n"
        "SFERROR: \"/h/b\",\"No such file or directory\"\n/opt/tool/transfer error: some files (code 23)\n");
    EXPECT_TRUE(controller->mEngineTwoErrorStr.isEmpty());

    // A cancelled run classifies nothing but still keeps what the error file said.
    controller->mIsBackupCancel = true;
    // A socket error is normally worth a retry, so the lowered flag below is due to the cancelled
    // run.
    writeErrorFile(two(), "rsync error: error in socket IO (code 10)");
    controller->parseErrorFileforEngine(two());
    EXPECT_FALSE(controller->mRun.mEngineTwoRetryFlag);
    EXPECT_EQ(controller->mEngineTwoErrorStr, "/opt/tool/transfer error: error in socket IO (code 10)\n");
}

// One row of the report table: the kept text of each engine, the two counts expected after
// parseError, and the lines that must each stand in the session text exactly once.
struct ReportCase {
    const char* name;
    bool orka;
    QString engineOne;
    QString engineTwo;
    int failures;
    int verifications;
    QStringList lines;
};

// The end-of-run report counts each failed file and verification warning once and writes the
// files it can name.
TEST_F(ErrorClassification, TheEndOfRunReportCountsAndNamesFailedFiles) {
    // Given to both engines in the orka row, where it must still count as one verification
    // failure.
    const QString warning = "WARNING: /h/d.txt failed verification -- update retained (will try again).";
    // In the classic row engine two repeats /h/a.txt and adds /h/b and /h/.c, so four messages
    // make 3 failures. In the orka row /h/c [1].txt and /h/e.txt make 2, and the warning is
    // counted apart from them. The brackets in "c [1].txt" matter: a path read only up to the
    // first closing bracket would end as "/h/c [1".
    const std::vector<ReportCase> cases{
        {"classic",
         false,
         "SFERROR: \"/h/a.txt\",\"No such file or directory\"\nrsync error: some files (code 23)\n",
         "SFERROR: \"/h/a.txt\",\"No such file or directory\"\n"
         "rsync: link_stat \"/h/b\" failed: No such file or directory (2)\n"
         "rsync: mkstemp \"/h/.c\" failed: File name too long (36)\n",
         3,
         0,
         {"Error: \"/h/a.txt No such file or directory\""}},
        {"orka",
         true,
         "IOERROR [/h/c [1].txt], : Permission denied (13)\n[skipped-over limit] /h/e.txt\n" + warning + "\n",
         warning + "\n",
         2,
         1,
         {"Error: /h/c [1].txt Reason: Permission denied (13)",
          "Error:/h/d.txt Reason: failed verification -- update retained"}},
    };
    for (const ReportCase& test : cases) {
        SCOPED_TRACE(test.name);
        controller->mIsOrkaUser = test.orka;
        // Starts each row from zero, so the counts below belong to this row's texts alone.
        controller->mRun.mFailureCount = controller->mVerificationFailedCount = 0;
        controller->mRun.mIsErrorInTransferFlag = false;
        controller->mEngineOneErrorStr = test.engineOne;
        controller->mEngineTwoErrorStr = test.engineTwo;
        controller->parseError();
        EXPECT_EQ(controller->mRun.mFailureCount, test.failures);
        EXPECT_EQ(controller->mVerificationFailedCount, test.verifications);
        EXPECT_TRUE(controller->mRun.mIsErrorInTransferFlag);
        // Counting the lines, rather than just looking for them, catches a file that is reported
        // once per engine.
        const QString session = sessionText();
        for (const QString& line : test.lines)
            EXPECT_EQ(session.count(line), 1) << line.toStdString() << "\n" << session.toStdString();
    }
}

// Folders that could not be read come from their own list, not from the engine texts. They are
// written to the session without counting as failures or raising the error flag, and parseError
// empties the list afterwards.
TEST_F(ErrorClassification, AReportWithoutErrorsStillNamesTheFoldersThatCouldNotBeRead) {
    controller->mPermissionDeniedFoldersArr = QStringList{"/h/locked", "/h/private"};
    controller->parseError();
    EXPECT_EQ(controller->mRun.mFailureCount, 0);
    EXPECT_FALSE(controller->mRun.mIsErrorInTransferFlag);
    EXPECT_TRUE(controller->mPermissionDeniedFoldersArr.isEmpty());
    const QString session = sessionText();
    EXPECT_TRUE(session.contains("Error: /h/locked Reason: Permission denied"));
    EXPECT_TRUE(session.contains("Error: /h/private Reason: Permission denied"));
}

TEST_F(ErrorClassification, AVerificationWarningYieldsExactlyThePathOfTheKeptFile) {
    // The paths repeat pieces of the warning itself ("retained", "again).", "WARNING:"), so
    // searching for a single word would cut them in the wrong place. Spaces inside a path stay,
    // those around it go: "  WARNING:   /h/n  failed" gives "/h/n". A warning that breaks off
    // after "update" gives no path at all.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"WARNING: /h/a b.txt failed verification -- update retained (will try again).", "/h/a b.txt"},
        {"WARNING: /h/retained failed verification -- update retained (will try again).", "/h/retained"},
        {"WARNING: /h/again). failed verification -- update retained (will try again).", "/h/again)."},
        {"WARNING: /h/WARNING: x failed verification -- update retained (will try again).", "/h/WARNING: x"},
        {"  WARNING:   /h/n  failed verification -- update retained (will try again).  ", "/h/n"},
        {"WARNING: /h/a failed verification -- update", std::nullopt},
        {"/h/a failed to stat", std::nullopt},
    };
    for (const auto& [line, path] : cases)
        EXPECT_EQ(NorvaneDaemonController::updateVerificationFailed(line), path) << line.toStdString();
}

TEST_F(ErrorClassification, ToolMessagesAboutSingleFilesMarkThemNotBackedUp) {
    // The quoted part becomes the key, blanks included, and the reason is kept without its number:
    // "(2)" does not appear in the entry.
    controller->mTSErrorHandling("rsync: link_stat \"/h/a b.txt\" failed: No such file or directory (2)");
    controller->mTSErrorHandling("rsync: send_files failed to open \"/h/secret\": Permission denied (13)");
    // This message names no file, so it adds no entry to the map; it shows up in the session as
    // "Connection refused" instead.
    controller->mTSErrorHandling("rsync: read error: Connection reset by peer (104)");
    EXPECT_TRUE(controller->mRun.mIsErrorInTransferFlag);
    // Comparing the whole map also fails on an entry too many, for instance one made from the read
    // error.
    EXPECT_EQ(controller->mUnTransferredBackupFileList,
              (QVariantMap{{"/h/a b.txt", "Reason: No such file or directory"},
                           {"/h/secret", "Reason: Permission denied"}}));
    const QString session = sessionText();
    EXPECT_TRUE(session.contains("File not backedup: /h/a b.txt, Reason: No such file or directory"));
    EXPECT_TRUE(session.contains("File not backedup: /h/secret, Reason: Permission denied"));
    EXPECT_EQ(session.count("Connection refused"), 1);

    // With all three states set at once, a further connection error adds no second "Connection
    // refused" line. The check does not tell which of the states holds it back.
    controller->mIsBackupCancel = controller->mAccountUnderMaintananceErrFlag = controller->mIsCutoffBackup =
        true;
    controller->mTSErrorHandling("rsync: connection closed: error in rsync protocol data stream");
    EXPECT_EQ(sessionText().count("Connection refused"), 1);
}

// Each call adds its text and a line end to the named engine's kept text. The calls mix the
// engines, so a text stored under the wrong one would show.
TEST_F(ErrorClassification, ErrorLogKeepsTheTextOfTheNamedEngine) {
    controller->ErrorLog("first", two());
    controller->ErrorLog("second", two());
    controller->ErrorLog("third", one());
    EXPECT_EQ(controller->mEngineTwoErrorStr, "first\nsecond\n");
    EXPECT_EQ(controller->mEngineOneErrorStr, "third\n");
}

} // namespace
