/*
 * Checks a disconnect at two levels. DisconnectSequence is first run alone, with a services object
 * that records its steps and with a session and flags whose final state is read back. The
 * controller from ShellWorld is then logged in and disconnected as a whole, and its timers,
 * scheduler windows, files and prompts are examined. The last tests turn to sheets, whose answers
 * count only after sheetBegan has announced them, and to the request filed for the daemon.
 */
#include "BackupSet.h"
#include "BackupSetFile.h"
#include "DaemonRequestFile.h"
#include "DisconnectSequence.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"
#include "StateTextFile.h"

#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records the steps as strings in the order they are called and lets a test choose the answers to
// the two questions the sequence asks. As they stand, both answers let the sequence run to its
// end.
class RecordingDisconnect : public DisconnectServices {
public:
    QStringList calls;
    bool mayQuit = true;
    bool selection = true;

    void closeBandwidthTestWindow() override { calls << "closeBandwidthTestWindow"; }
    bool shoulQuit() override {
        calls << "shoulQuit";
        return mayQuit;
    }
    void stopRemoteListing() override { calls << "stopRemoteListing"; }
    // A question and not a step, so it leaves no entry. The expected lists below would otherwise
    // have to name it.
    bool hasBackupSetSelection() override { return selection; }
    void clearBackupSetSelection() override { calls << "clearBackupSetSelection"; }
    void cancelWebRequests() override { calls << "cancelWebRequests"; }
    void cancelDeleteRequest() override { calls << "cancelDeleteRequest"; }
    void showSearchPanel() override { calls << "showSearchPanel"; }
    void closeDeletionSheets() override { calls << "closeDeletionSheets"; }
    void resetQuotaDisplay() override { calls << "resetQuotaDisplay"; }
    void closeSearchPanel() override { calls << "closeSearchPanel"; }
    void closeProgressWindow() override { calls << "closeProgressWindow"; }
    void clearInteractiveBackupStatus() override { calls << "clearInteractiveBackupStatus"; }
    void cleanExecutables() override { calls << "cleanExecutables"; }
    void postNotification(const QString& name) override { calls << "post " + name; }
    void closeSessionWindows() override { calls << "closeSessionWindows"; }
    void loginWindowDefaults() override { calls << "loginWindowDefaults"; }
    void emptyBackupSet() override { calls << "emptyBackupSet"; }
    void playSound(const QString& name) override { calls << "playSound " + name; }
    void resetProgressWindow() override { calls << "resetProgressWindow"; }
    void stopNextScheduleTimer() override { calls << "stopNextScheduleTimer"; }
    void writeLogoutLine() override { calls << "writeLogoutLine"; }
    void showLoginWindow() override { calls << "showLoginWindow"; }
};

TEST(DisconnectSequence, StopsTheSessionInOrderAndReturnsToTheLoginWindow) {
    RecordingDisconnect services;
    AccountSession session;
    // These four, and the three flags below, start at the opposite of what is expected at the end,
    // so the test passes only if the sequence itself sets them.
    session.mIsOrkaUser = session.mIsNewUser = session.mIsNewUserError = session.mIsOrkaUserError = true;
    ShellFlags flags;
    flags.backupSetDeletedOnDisconnect = false;
    flags.customMachineName = true;
    flags.multipleMacFirstLoginPrompt = false;
    ASSERT_TRUE(DisconnectSequence(services, session, flags).onDisconnect());
    // Compared as a whole, so a missing, added or swapped step fails. The question whether to quit
    // comes before anything of the session is stopped, and the login window is shown last. No
    // deletion is running, which is why cancelDeleteRequest and showSearchPanel don't appear.
    const QStringList expected = {"closeBandwidthTestWindow", "shoulQuit",
                                  "stopRemoteListing",        "clearBackupSetSelection",
                                  "cancelWebRequests",        "closeDeletionSheets",
                                  "resetQuotaDisplay",        "closeSearchPanel",
                                  "closeProgressWindow",      "clearInteractiveBackupStatus",
                                  "cleanExecutables",         "post HideRestoreProgress",
                                  "closeSessionWindows",      "loginWindowDefaults",
                                  "emptyBackupSet",           "playSound Disconnect.aif",
                                  "resetProgressWindow",      "stopNextScheduleTimer",
                                  "writeLogoutLine",          "showLoginWindow"};
    EXPECT_EQ(services.calls, expected);
    // While this flag is up, BackupSet::saveBackupSet refuses to write, so the set emptied by the
    // disconnect can't replace the account's file.
    EXPECT_TRUE(flags.backupSetDeletedOnDisconnect);
    EXPECT_TRUE(flags.multipleMacFirstLoginPrompt);
    EXPECT_FALSE(flags.customMachineName);
    EXPECT_FALSE(session.mIsOrkaUser || session.mIsNewUser || session.mIsNewUserError ||
                 session.mIsOrkaUserError);
}

TEST(DisconnectSequence, ADeletionFromTheSearchPanelGivesThePanelBackBeforeItCloses) {
    struct Case {
        const char* name;
        bool fromSearch;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"from the search panel",
         true,
         {"cancelWebRequests", "cancelDeleteRequest", "showSearchPanel", "closeDeletionSheets"}},
        {"from the remote tree", false, {"cancelWebRequests", "cancelDeleteRequest", "closeDeletionSheets"}},
    };
    for (const Case& test : cases) {
        RecordingDisconnect services;
        AccountSession session;
        ShellFlags flags;
        flags.deleteRequestRunning = true;
        flags.deletionFromSearchPanel = test.fromSearch;
        ASSERT_TRUE(DisconnectSequence(services, session, flags).onDisconnect());
        // Takes as many calls as the case expects, starting at cancelWebRequests. For the remote
        // tree that is three, and closeDeletionSheets directly after cancelDeleteRequest shows
        // that the search panel wasn't brought up in between.
        const qsizetype from = services.calls.indexOf("cancelWebRequests");
        EXPECT_EQ(services.calls.mid(from, test.expected.size()), test.expected) << test.name;
        EXPECT_FALSE(flags.deleteRequestRunning) << test.name;
        EXPECT_FALSE(flags.searchRunning) << test.name << ": the search ends with the session";
    }
}

TEST(DisconnectSequence, AnEmptySelectionLeavesItsFlagAndARefusalChangesNothing) {
    RecordingDisconnect services;
    // With nothing selected, the step that clears the selection is skipped and the flag that goes
    // with it stays down.
    services.selection = false;
    AccountSession session;
    ShellFlags flags;
    flags.backupSetDeletedOnDisconnect = false;
    ASSERT_TRUE(DisconnectSequence(services, session, flags).onDisconnect());
    EXPECT_FALSE(flags.backupSetDeletedOnDisconnect);
    EXPECT_FALSE(services.calls.contains("clearBackupSetSelection"));

    // A second recorder, so the calls of the finished run above don't mix with those of the
    // refused one. Session and flags are carried over.
    RecordingDisconnect refusing;
    refusing.mayQuit = false;
    session.mIsOrkaUser = true;
    EXPECT_FALSE(DisconnectSequence(refusing, session, flags).onDisconnect());
    // The bandwidth test window closes even when the user refuses, because that step comes before
    // the question. Everything after the question is left undone.
    EXPECT_EQ(refusing.calls, (QStringList{"closeBandwidthTestWindow", "shoulQuit"}));
    EXPECT_TRUE(session.mIsOrkaUser);
}

using ShellDisconnect = ShellWorld;

TEST_F(ShellDisconnect, TheQuotaTimerRunsOnAndTheNextScheduleTimerStops) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    // Drops what the login posted, so that the notification looked for at the end can only come
    // from the disconnect.
    posted.clear();
    controller().onDisconnect();
    EXPECT_TRUE(controller().isQuotaTimerActive());
    EXPECT_FALSE(controller().isNextScheduleTimerActive());
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_TRUE(seen("HideRestoreProgress"));
}

// What comes for the account after it left (the web-management agent's notice of a changed set)
// finds nobody logged in: the set the next login loads is its own.
TEST_F(ShellDisconnect, ANoticeAfterTheDisconnectLeavesTheSetEmpty) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    ASSERT_TRUE(controller().flags().userLoggedIn);
    // Taken while the account is logged in, because the test needs the file's place after the
    // account has gone.
    const BackupSetPaths paths = controller().backupSetPaths();
    controller().onDisconnect();
    EXPECT_FALSE(controller().flags().userLoggedIn);
    // The file must hold something: an empty selection after the update then shows that the notice
    // was ignored, and not that an empty file was read.
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({"/home/alice/Music"}));
    controller().updateBackupSetFromWeb();
    EXPECT_TRUE(controller().backupSet().selectedFilePaths().isEmpty());
}

// The scheduler's windows close with the session, and a sheet left open by a session whose job the
// user let go does not hold the next session's schedule edits back.
TEST_F(ShellDisconnect, TheSchedulerWindowsCloseAndAnOpenSheetIsGivenUp) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    // Attached after the login, so that it counts only what happens from here on, the disconnect
    // included.
    QSignalSpy closed(&controller().scheduler(), &NorvaneSchedulerController::allWindowsClosed);
    controller().scheduler().newSchedule();
    ASSERT_TRUE(controller().scheduler().isEditingSchedule());
    // A search runs: the user is asked about the job only, and agrees.
    controller().flags().searchRunning = true;
    // One answer for one question. The running search makes the job the thing to ask about, and
    // agreeing to that also gives up the open sheet without a second prompt.
    windows.answers = {true};
    controller().onDisconnect();
    EXPECT_EQ(windows.questions.size(), 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(controller().scheduler().isEditingSchedule());
    EXPECT_FALSE(controller().scheduler().isRefreshing());
    // The recorder is local to this test and the controller outlives it, so the pointer has to be
    // taken back before the test returns.
    controller().setWindows(nullptr);
}

// With no job running, the open sheet is asked about; "No" keeps the session as it was.
TEST_F(ShellDisconnect, AnOpenSheetKeptByTheUserKeepsTheSession) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().scheduler().newSchedule();
    // No search is marked as running here, so this answer goes to the question about the sheet.
    windows.answers = {false};
    controller().onDisconnect();
    EXPECT_TRUE(controller().flags().userLoggedIn);
    EXPECT_TRUE(controller().scheduler().isEditingSchedule());
    // A refusal has to come before any timer is stopped, or the session kept by the user would go
    // on without its next schedule.
    EXPECT_TRUE(controller().isNextScheduleTimerActive());
    ASSERT_EQ(windows.questions.size(), 1);
    EXPECT_EQ(windows.questions.first(),
              "You are editing a schedule job . Do you wish to discard the changes and proceed ?");
    controller().setWindows(nullptr);
}

// The set as the user left it reaches its file, and the size calculation's flag is emptied, before
// the session's state goes.
TEST_F(ShellDisconnect, TheEditedSetIsSavedAndTheSizeFlagEmptied) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    const BackupSetPaths paths = controller().backupSetPaths();
    // Asked for before the disconnect, like the set's paths, while the account is still logged in.
    // The flag file then gets some content, so that finding it empty later means something.
    const QString sizeFlag =
        controller().writablePathForApplicationFile(ApplicationFileIndex::kBackupsetSizeFlagPath);
    ASSERT_FALSE(sizeFlag.isEmpty());
    ASSERT_TRUE(StateTextFile::write(sizeFlag, QStringLiteral("1")));
    const QStringList edited{root.path("home/Music")};
    // Changes the set in memory only. The test never saves it, so the new content of the file must
    // come from the disconnect.
    controller().backupSet().setSelectedFilePaths(edited);
    // The save has to happen before the flag for an emptied set goes up, since saveBackupSet
    // writes nothing after that.
    controller().onDisconnect();
    EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), edited);
    EXPECT_EQ(StateTextFile::load(sizeFlag).text, QString());
}

TEST_F(ShellDisconnect, OnlyAKnownContextOfABegunSheetActs) {
    QList<int> quits;
    QObject::connect(&controller(), &NorvaneforMacController::quitRequested,
                     [&](int code) { quits << code; });
    SheetEndDispatcher& sheets = controller().sheets();
    struct Case {
        const char* name;
        bool begin;
        QString context;
        int code;
        QList<int> expected;
    };
    // The cases share one dispatcher and depend on their order. The last one begins no sheet: it
    // ends the Quit sheet that the case before has already ended, and must not ask to quit a
    // second time. For this sheet, code 0 is Yes and 1 is No.
    const QList<Case> cases = {
        {"an unknown context", true, "Nothing like it", 0, {}},
        {"a quit sheet never begun", false, "Quit", 0, {}},
        {"quit answered No", true, "Quit", 1, {}},
        {"quit answered Yes", true, "Quit", 0, {0}},
        {"the same sheet ended twice", false, "Quit", 0, {}},
    };
    for (const Case& test : cases) {
        // Emptied for each case, so a request to quit counts only for the case that caused it.
        quits.clear();
        if (test.begin)
            sheets.sheetBegan(test.context);
        sheets.sheetDidEnd(test.code, test.context);
        // As standard vectors: Qt's comparison of two empty lists hands memcmp a null pointer, which
        // the undefined-behaviour checker stops at.
        EXPECT_EQ(std::vector<int>(quits.begin(), quits.end()),
                  std::vector<int>(test.expected.begin(), test.expected.end()))
            << test.name;
    }
}

} // namespace

namespace {

using ShellSheets = ShellWorld;

TEST_F(ShellSheets, AConfirmedDeletionOpensItsSessionFileWithTheAccount) {
    controller().session().gNorvaneUserName = "alice";
    controller().setSelectedRemotePath("/Documents/old");
    // Raised by hand, so that the first answer below has something to take back.
    controller().flags().storagePlatformDeletion = true;
    controller().sheets().sheetBegan("Delete");
    controller().sheetDidEnd(0, "Delete");
    EXPECT_FALSE(controller().flags().storagePlatformDeletion) << "any other button ends the deletion";
    EXPECT_TRUE(controller().sessionFilePath().isEmpty());

    // Begun anew because the first answer used up the earlier announcement. Without this line the
    // confirmation would be ignored, like the sheet ended twice in the test above.
    controller().sheets().sheetBegan("Delete");
    // Here 1 confirms, the reverse of the Quit sheet, where 0 does. Mixing up the two would turn a
    // refusal into a deletion.
    controller().sheetDidEnd(1, "Delete");
    const QString session = controller().sessionFilePath();
    EXPECT_TRUE(QFileInfo(session).fileName().startsWith("Delete")) << session.toStdString();
    EXPECT_EQ(QFileInfo(session).path(), TSLocalizedString("SessionLogsFolderPath"));
    // The name comes from the session set at the top of the test, which never goes through a
    // login.
    EXPECT_TRUE(
        tessaryExtension::loadStringFromFile(session).contains("Successfully logged on to 'alice' account"));
}

TEST_F(ShellSheets, TheDaemonIsAskedToUpdateTheAccountsList) {
    // A filled session is enough for the request, as no onLoginSuccess follows. The entry is then
    // read back from the request file itself.
    fillSession("alice", false);
    controller().notifyDaemonWithOpCode("quta");
    EXPECT_EQ(DaemonRequestFile(DaemonRequestFile::path()).pendingUsers(), (QStringList{"alice"}))
        << "filed under the account user name, as the daemon finds the account's details";
}

} // namespace
