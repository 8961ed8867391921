/*
 * Checks how a session is taken down, first with DisconnectSequence alone and then through the
 * real controller. The sequence works on a services object, a session and flags that the test
 * owns, so its results are read from the recorded calls and from those same objects once
 * onDisconnect returns. The services' answers on quitting and on the backup set's selection steer
 * which steps run. The later tests use the controller for its timers, for sheets that act only
 * when begun, and for the files that a deletion and a daemon request leave behind.
 */
#include "DaemonRequestFile.h"
#include "DisconnectSequence.h"
#include "ShellWorld.h"

#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QTest>

namespace {

// Logs the steps by name in one list, so that order, absence and repetition can all be checked by
// comparing lists. The two answers default to true, which lets a disconnect run to its end with a
// selection to clear.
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
    // Answers without logging, unlike shoulQuit, so the expected lists hold no entry for this
    // question.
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
    // The notification's name is part of the entry, so a wrong name fails the comparison just as a
    // missing post does.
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
    // All four start true, the opposite of what is expected afterwards, so one the sequence failed
    // to reset would show.
    session.mIsOrkaUser = session.mIsNewUser = session.mIsNewUserError = session.mIsOrkaUserError = true;
    ShellFlags flags;
    // The flags also start opposite to their expected end: two must turn true, while
    // customMachineName must turn false.
    flags.backupSetDeletedOnDisconnect = false;
    flags.customMachineName = true;
    flags.multipleMacFirstLoginPrompt = false;
    ASSERT_TRUE(DisconnectSequence(services, session, flags).onDisconnect());
    // Reads across each row, then down. The whole list is compared, so an added, dropped or moved
    // step fails here. No delete request is running, which is why cancelDeleteRequest and
    // showSearchPanel do not appear.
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
        // The comparison starts at the web requests and covers as many calls as the case expects.
        // For the remote tree that is three, so closeDeletionSheets directly after
        // cancelDeleteRequest shows that the search panel was not brought up in between.
        const qsizetype from = services.calls.indexOf("cancelWebRequests");
        EXPECT_EQ(services.calls.mid(from, test.expected.size()), test.expected) << test.name;
        EXPECT_FALSE(flags.deleteRequestRunning) << test.name;
        EXPECT_FALSE(flags.searchRunning) << test.name << ": the search ends with the session";
    }
}

TEST(DisconnectSequence, AnEmptySelectionLeavesItsFlagAndARefusalChangesNothing) {
    RecordingDisconnect services;
    services.selection = false;
    AccountSession session;
    ShellFlags flags;
    // Set to false beforehand because a disconnect that clears a selection turns it true; staying
    // false shows that this step was skipped as a whole.
    flags.backupSetDeletedOnDisconnect = false;
    ASSERT_TRUE(DisconnectSequence(services, session, flags).onDisconnect());
    EXPECT_FALSE(flags.backupSetDeletedOnDisconnect);
    EXPECT_FALSE(services.calls.contains("clearBackupSetSelection"));

    RecordingDisconnect refusing;
    refusing.mayQuit = false;
    // The first disconnect ran on this same session, so the flag is raised again to show that a
    // refused one leaves it alone.
    session.mIsOrkaUser = true;
    EXPECT_FALSE(DisconnectSequence(refusing, session, flags).onDisconnect());
    // The bandwidth test window closes before the question is asked, so even a refusal has that
    // one effect. Nothing after the question may run.
    EXPECT_EQ(refusing.calls, (QStringList{"closeBandwidthTestWindow", "shoulQuit"}));
    EXPECT_TRUE(session.mIsOrkaUser);
}

using ShellDisconnect = ShellWorld;

TEST_F(ShellDisconnect, TheQuotaTimerRunsOnAndTheNextScheduleTimerStops) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    // Drops what the login posted, so the notification looked for below has to come from the
    // disconnect.
    posted.clear();
    controller().onDisconnect();
    EXPECT_TRUE(controller().isQuotaTimerActive());
    EXPECT_FALSE(controller().isNextScheduleTimerActive());
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_TRUE(seen("HideRestoreProgress"));
}

// The cases share one dispatcher and depend on their order: the last one ends a sheet that the
// case before it began and already ended. Moving or removing a case changes what the next one
// proves.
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
    // For the Quit sheet code 0 means Yes and asks to quit with status 0, while code 1 means No
    // and asks for nothing.
    const QList<Case> cases = {
        {"an unknown context", true, "Nothing like it", 0, {}},
        {"a quit sheet never begun", false, "Quit", 0, {}},
        {"quit answered No", true, "Quit", 1, {}},
        {"quit answered Yes", true, "Quit", 0, {0}},
        {"the same sheet ended twice", false, "Quit", 0, {}},
    };
    for (const Case& test : cases) {
        // Only the collected quits are reset between cases; what the dispatcher knows of begun
        // sheets carries over.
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

// The Delete sheet confirms with code 1, the reverse of the Quit sheet, where 0 is the Yes. The
// first round ends with 0 and must leave no session file; the second confirms and must open one.
TEST_F(ShellSheets, AConfirmedDeletionOpensItsSessionFileWithTheAccount) {
    controller().session().gNorvaneUserName = "alice";
    controller().setSelectedRemotePath("/Documents/old");
    // Raised by hand so that the declined sheet has something to reset.
    controller().flags().storagePlatformDeletion = true;
    controller().sheets().sheetBegan("Delete");
    controller().sheetDidEnd(0, "Delete");
    EXPECT_FALSE(controller().flags().storagePlatformDeletion) << "any other button ends the deletion";
    EXPECT_TRUE(controller().sessionFilePath().isEmpty());

    // The declined end used up the first begin, so without this one the confirmation would be
    // ignored.
    controller().sheets().sheetBegan("Delete");
    controller().sheetDidEnd(1, "Delete");
    const QString session = controller().sessionFilePath();
    EXPECT_TRUE(QFileInfo(session).fileName().startsWith("Delete")) << session.toStdString();
    EXPECT_EQ(QFileInfo(session).path(), TSLocalizedString("SessionLogsFolderPath"));
    EXPECT_TRUE(
        tessaryExtension::loadStringFromFile(session).contains("Successfully logged on to 'alice' account"));
}

TEST_F(ShellSheets, TheDaemonIsAskedToUpdateTheAccountsList) {
    fillSession("alice", false);
    controller().notifyDaemonWithOpCode("quta");
    // A new DaemonRequestFile on the shared path is asked, so the check rests on what was written
    // to disk and not on anything the controller holds.
    EXPECT_EQ(DaemonRequestFile(DaemonRequestFile::path()).pendingUsers(), (QStringList{"alice"}))
        << "filed under the account user name, as the daemon finds the account's details";
}

} // namespace
