/*
 * Checks what a successful login sets off, at two levels. The first tests drive AppLifecycle
 * directly over a recording implementation of its services, with plain session, flag and window
 * structures, so that the order of calls and the resulting window state can be compared as values.
 * The later ones go through the NorvaneforMacController that the ShellWorld fixture hands out, and
 * look at the posted notifications, the running timers and the property lists left on disk. In
 * both, the session has to be filled before the login runs, because user name, account kind and
 * quota are taken from it.
 */
#include "AppLifecycle.h"
#include "ShellWorld.h"

#include "PropertyList.h"
#include "QuotaFile.h"
#include "TSLocalizedString.h"
#include "WebManagementState.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Records each step the sequence asks for, in order.
class RecordingServices : public LifecycleServices {
public:
    QStringList calls;
    // What cdpState() answers; a test that wants another state sets it before run().
    QString cdp = "0";

    void fetchSubaccountPath() override { calls << "fetchSubaccountPath"; }
    void deleteProcessFilesForAllAccounts(const QString& user) override {
        calls << "deleteProcessFilesForAllAccounts " + user;
    }
    void moveEncDetailsForUser(const QString& user) override { calls << "moveEncDetailsForUser " + user; }
    void clearInteractiveBackupStatus() override { calls << "clearInteractiveBackupStatus"; }
    void postNotification(const QString& name) override { calls << "post " + name; }
    void storeTotalQuota(const QString& megabytes) override { calls << "storeTotalQuota " + megabytes; }
    void loadQuotaDetails() override { calls << "loadQuotaDetails"; }
    void startNextScheduleTimer() override { calls << "startNextScheduleTimer"; }
    void refreshLocalFiles() override { calls << "refreshLocalFiles"; }
    void fetchPreferenceValuesFromFile() override { calls << "fetchPreferenceValuesFromFile"; }
    // The question is recorded as well as answered, so it has its own place in the expected order.
    // The answer is a fixed no, which means that the toolbars checked below arise with multiple
    // Macs disabled.
    bool isMultipleMacEnabled() override {
        calls << "isMultipleMacEnabled";
        return false;
    }
    void setupToolbar() override { calls << "setupToolbar"; }
    void writeOrkaStatusToFile() override { calls << "writeOrkaStatusToFile"; }
    void initialiseWebManagement() override { calls << "initialiseWebManagement"; }
    void updateSearchMenu() override { calls << "updateSearchMenu"; }
    void displayQuotaExceedOnLogin() override { calls << "displayQuotaExceedOnLogin"; }
    void renewProxySettings() override { calls << "renewProxySettings"; }
    void resetAllScheduleJobs() override { calls << "resetAllScheduleJobs"; }
    void loadCheckState() override { calls << "loadCheckState"; }
    // Left out of calls: a state that is merely read has no place in the expected order.
    QString cdpState() override { return cdp; }
    void updateCdpFileWithSelectionState(bool on) override {
        // arg() turns the flag into a digit, so a write of false reads
        // "updateCdpFileWithSelectionState 0" in the list.
        calls << QString("updateCdpFileWithSelectionState %1").arg(on);
    }
    void showMainWindow() override { calls << "showMainWindow"; }
    void loadUsersBackupSet() override { calls << "loadUsersBackupSet"; }
    void replaceQuotaTimer() override { calls << "replaceQuotaTimer"; }
    void fetchFilesFromServer(const QString& path) override { calls << "fetchFilesFromServer " + path; }
    void storeSSLFlag(bool on) override { calls << QString("storeSSLFlag %1").arg(on); }
    // Dropped, so that the wording of a trace can change without breaking the comparisons of
    // calls.
    void trace(const QString&) override {}
};

// One login with its surroundings. AppLifecycle gets the four members and lives for just one
// statement in run(), so what the login did is read afterwards from flags, window and services.
// The call list is not cleared, so a second run() on the same object would append to the first
// one's steps.
struct LoginRun {
    AccountSession session;
    ShellFlags flags;
    MainWindowState window;
    RecordingServices services;

    QStringList run(bool brandA) {
        AppLifecycle(services, session, flags, window).onLoginSuccess(brandA, "Norvane for Linux");
        return services.calls;
    }
};

// The list is compared whole, so a missing, additional or swapped step fails. It pins, for
// instance, that process files and encryption details are dealt with before the quota is stored,
// that the total is stored before the quota details are loaded, and that the main window is shown
// before the backup set is loaded and the server is asked for "/".
TEST(AppLifecycle, LoginSuccessThenTheWindowOpeningInOrder) {
    LoginRun login;
    // The two names differ to show which one goes where: "alice" ends up in the window title,
    // "alice-storage" in the calls for process files and encryption details.
    login.session.gNorvaneUserName = "alice";
    login.session.guserName = "alice-storage";
    // In bytes: 1048576 / 1048576 gives the "storeTotalQuota 1.00" expected below.
    login.session.gNorvaneQuota = "1048576";
    login.session.mIsOrkaUser = true;
    login.session.mIsSSL = true;
    const QStringList expected = {"deleteProcessFilesForAllAccounts alice-storage",
                                  "moveEncDetailsForUser alice-storage",
                                  "clearInteractiveBackupStatus",
                                  "post HideRestoreProgress",
                                  "storeTotalQuota 1.00",
                                  "loadQuotaDetails",
                                  "startNextScheduleTimer",
                                  "refreshLocalFiles",
                                  "fetchPreferenceValuesFromFile",
                                  "isMultipleMacEnabled",
                                  "setupToolbar",
                                  "writeOrkaStatusToFile",
                                  "initialiseWebManagement",
                                  "post AddCDPItem",
                                  "renewProxySettings",
                                  "resetAllScheduleJobs",
                                  "loadCheckState",
                                  "updateCdpFileWithSelectionState 0",
                                  "showMainWindow",
                                  "loadUsersBackupSet",
                                  "replaceQuotaTimer",
                                  "fetchFilesFromServer /",
                                  "storeSSLFlag 1",
                                  "updateSearchMenu",
                                  "displayQuotaExceedOnLogin"};
    EXPECT_EQ(login.run(true), expected);
    EXPECT_TRUE(login.flags.userLoggedIn);
    EXPECT_TRUE(login.flags.mainWindowLaunched);
    EXPECT_FALSE(login.flags.backupSetDeletedOnDisconnect);
    // The user name, then " : ", then the application name that run() passes in.
    EXPECT_EQ(login.window.title, "alice : Norvane for Linux");
}

// In these rows Orka brings the trash button, the version column and the toolbar without
// snapshots, while the share button also appears for a brand B classic account. Brand A posts
// either the add or the remove notification, depending on the account kind; brand B classic posts
// neither.
TEST(AppLifecycle, TheBrandAndTheAccountKindDecideButtonsNotificationsAndColumns) {
    struct Case {
        const char* name;
        bool brandA;
        bool orka;
        bool share;
        bool trash;
        // Empty stands for no CDPItem notification at all, not for a call with empty text.
        QString notification;
        bool keepsVersions;
        MainWindowState::Toolbar toolbar;
    };
    const QList<Case> cases = {
        {"brand A classic", true, false, false, false, "post RemoveCDPItem", false,
         MainWindowState::Toolbar::Full},
        {"brand A Orka", true, true, true, true, "post AddCDPItem", true,
         MainWindowState::Toolbar::WithoutSnapshots},
        {"brand B classic", false, false, true, false, "", false, MainWindowState::Toolbar::Full},
    };
    for (const Case& test : cases) {
        // A fresh run per row, since calls, window and flags would otherwise carry over from the
        // row before.
        LoginRun login;
        login.session.gNorvaneUserName = "alice";
        login.session.mIsOrkaUser = test.orka;
        const QStringList calls = login.run(test.brandA);
        EXPECT_EQ(login.window.shareButtonVisible, test.share) << test.name;
        EXPECT_EQ(login.window.trashButtonVisible, test.trash) << test.name;
        // The pattern is tied to the end of the text, so it picks "post AddCDPItem" and "post
        // RemoveCDPItem" and passes over "post HideRestoreProgress". Comparing the filtered list,
        // instead of looking for one name, also rules out that both are posted or that one is
        // posted twice.
        EXPECT_EQ(calls.filter(QRegularExpression("CDPItem$")),
                  test.notification.isEmpty() ? QStringList{} : QStringList{test.notification})
            << test.name;
        EXPECT_EQ(login.window.remoteColumns.contains("RemoteFileVersion"), test.keepsVersions) << test.name;
        EXPECT_EQ(login.window.toolbar, test.toolbar) << test.name;
        // Of the three rows, just brand B classic expects the subaccount path to be fetched.
        EXPECT_EQ(calls.contains("fetchSubaccountPath"), !test.brandA && !test.orka) << test.name;
    }
}

// The table above expects the full toolbar for a brand A classic account. With mIsNewUser set, the
// same kind of account loses the multiple-computer item, has no visible cancel for it and gets the
// note that multipleComputerNote() makes for true.
TEST(AppLifecycle, ANewClassicAccountHasNoMultipleComputerItemAndTheShortNote) {
    LoginRun login;
    login.session.gNorvaneUserName = "alice";
    login.session.mIsNewUser = true;
    // With the box already on, the login is expected to leave the CDP file unwritten. The first
    // test leaves the box untouched and has a write of 0 in its list.
    login.window.continuousProtectionChecked = true;
    login.services.cdp = "1";
    const QStringList calls = login.run(true);
    EXPECT_EQ(login.window.toolbar, MainWindowState::Toolbar::WithoutMultipleComputers);
    EXPECT_FALSE(login.window.multipleComputerCancelVisible);
    EXPECT_EQ(login.window.multipleComputerNote, AppLifecycle::multipleComputerNote(true));
    EXPECT_TRUE(calls.filter("updateCdpFileWithSelectionState").isEmpty()) << "the box is on: the file stays";
}

TEST(AppLifecycle, TheQuotaIsStoredInMegabytesWithTwoDecimals) {
    // Bytes are divided by 1048576 and printed with two decimals: 5368709120 gives 5120.00 and
    // 1572864 gives 1.50. Text that is no number counts as zero and still comes out in the same
    // form.
    for (const auto& [bytes, megabytes] : QList<std::pair<QString, QString>>{
             {"1048576", "1.00"}, {"5368709120", "5120.00"}, {"1572864", "1.50"}, {"junk", "0.00"}})
        EXPECT_EQ(AppLifecycle::totalQuotaMegabytes(bytes), megabytes) << bytes.toStdString();
}

using ShellLogin = ShellWorld;

// No shared controller exists until controller() is first called; that call makes it. A further
// init() has to hand back the same object, as two controllers would each hold a session and flags
// of their own.
TEST_F(ShellLogin, ASecondInitGivesTheFirstController) {
    EXPECT_EQ(NorvaneforMacController::sharedController(), nullptr);
    NorvaneforMacController* first = &controller();
    EXPECT_EQ(NorvaneforMacController::sharedController(), first);
    EXPECT_EQ(NorvaneforMacController::init(*monitorCenter), first);
}

TEST_F(ShellLogin, ABrandAClassicLoginTellsTheMonitorToRemoveItsItem) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    EXPECT_TRUE(seen("RemoveCDPItem"));
    EXPECT_TRUE(seen("HideRestoreProgress"));
    EXPECT_FALSE(posted.contains("AddCDPItem"));
    EXPECT_FALSE(controller().mainWindowState().shareButtonVisible);
    EXPECT_FALSE(controller().mainWindowState().trashButtonVisible);
    EXPECT_FALSE(controller().mainWindowState().remoteColumns.contains("RemoteFileVersion"));
    // The recording services above merely note that these timers were asked for; here the
    // controller's own ones must be running after the login.
    EXPECT_TRUE(controller().isQuotaTimerActive());
    EXPECT_TRUE(controller().isNextScheduleTimerActive());
}

TEST_F(ShellLogin, AnOrkaLoginTellsTheMonitorToAddItsItemAndRecordsTheKind) {
    fillSession("alice", true);
    ASSERT_TRUE(controller().onLoginSuccess());
    EXPECT_TRUE(seen("AddCDPItem"));
    EXPECT_TRUE(controller().mainWindowState().shareButtonVisible);
    EXPECT_TRUE(controller().mainWindowState().trashButtonVisible);
    const QString throttle =
        controller().pathForApplicationFile(NorvaneforMacController::kBandwidthThrottleFilePathForOrka);
    // The second argument is built from the folder of the first: the throttle file itself, then
    // NVThrottleB.txt beside it. The order counts, as the lists are compared element by element.
    EXPECT_EQ(controller().orkaBandwidthArguments(),
              (QStringList{"--bw-file=" + throttle,
                           "--bw-file=" + QFileInfo(throttle).path() + "/NVThrottleB.txt"}));
    // The account kind goes to disk as the text "1", and the file must hold no other key, because
    // the whole dictionary is compared.
    EXPECT_EQ(PropertyList::readDictionary(
                  controller().pathForApplicationFile(NorvaneforMacController::kOrkaUserDetails)),
              (QVariantMap{{"isOrkaUser", "1"}}));
}

TEST_F(ShellLogin, TheTotalQuotaIsStoredScrambledKeepingTheUsedSpace) {
    fillSession("alice", false, "1048576");
    const QString details = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    // The folder is made first so that the details file can be written ahead of the login. store()
    // then gets no total and 12.5 used, which leaves the login to add the total to an existing
    // file.
    QDir().mkpath(QFileInfo(details).path());
    ASSERT_TRUE(QuotaFile(details).store(std::nullopt, 12.5));
    ASSERT_TRUE(controller().onLoginSuccess());
    const QVariantMap stored = PropertyList::readDictionary(details);
    // The total has to be decrypted before it can be compared: 1048576 bytes became "1.00"
    // megabytes. The used figure below must come through that write unchanged.
    EXPECT_EQ(tessaryExtension::decryptedString(stored.value("TOTALQUOTASIZE").toString()), "1.00");
    EXPECT_EQ(QuotaFile(details).read().used, 12.5);
}

TEST_F(ShellLogin, TheSSLChoiceIsStoredBesideTheDaemonsOwnPreferences) {
    fillSession("alice", false);
    controller().setSSLFlag(true);
    const QString preferences =
        controller().pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath);
    ASSERT_TRUE(controller().onLoginSuccess());
    EXPECT_EQ(PropertyList::readDictionary(preferences), (QVariantMap{{"SKeyL", true},
                                                                      {"EnableBandwidthThrottleKey", false},
                                                                      {"BandwidthThrottleKey", 100},
                                                                      {"BandwidthThrottleForIdleKey", 25}}))
        << "no file before: the first login's defaults";
    // Replaces the file with one that holds a single other key. The second login must add SKeyL to
    // it and nothing else: the throttle defaults go with a file that did not exist yet.
    ASSERT_TRUE(PropertyList::write(preferences, QVariantMap{{"ShowProgressForScheduledJob", true}}));
    ASSERT_TRUE(controller().onLoginSuccess());
    EXPECT_EQ(PropertyList::readDictionary(preferences),
              (QVariantMap{{"ShowProgressForScheduledJob", true}, {"SKeyL", true}}));
}

// A state of "2" becomes "3" and the account's error entry stays; with "1" or no entry the state
// is left alone and the error entry is removed. The hand-over is called directly, without a login,
// so the test sets the session's user name itself.
TEST_F(ShellLogin, TheWebManagementHandOverTurnsTwoIntoThreeAndOtherwiseClearsTheError) {
    struct Case {
        const char* name;
        QString state;
        QString expectedState;
        bool errorKept;
    };
    for (const Case& test : QList<Case>{
             {"asked to re-read", "2", "3", true}, {"on", "1", "1", false}, {"no entry", "", "", false}}) {
        const QString statePath = WebManagementState::statePath();
        const QString errorPath = WebManagementState::errorPath();
        QDir().mkpath(QFileInfo(statePath).path());
        // bob is the bystander: his "2" would turn into "3", or his error entry vanish, if the
        // hand-over touched more than the logged-in account. Both files are written anew for each
        // row, so no row sees the result of the one before.
        QVariantMap states{{"bob", "2"}};
        if (!test.state.isEmpty())
            states.insert("alice", test.state);
        ASSERT_TRUE(PropertyList::write(statePath, states));
        ASSERT_TRUE(PropertyList::write(errorPath, QVariantMap{{"alice", QVariantMap{{"User_State", "2"}}},
                                                               {"bob", QVariantMap{{"User_State", "3"}}}}));
        controller().session().gNorvaneUserName = "alice";
        controller().initialiseWebManagement();
        const QVariantMap after = PropertyList::readDictionary(statePath);
        // An absent key reads as an invalid QVariant, whose text is empty, so the "no entry" row
        // matches "" without alice being in the file.
        EXPECT_EQ(after.value("alice").toString(), test.expectedState) << test.name;
        EXPECT_EQ(after.value("bob").toString(), "2") << test.name;
        const QVariantMap errors = PropertyList::readDictionary(errorPath);
        EXPECT_EQ(errors.contains("alice"), test.errorKept) << test.name;
        EXPECT_TRUE(errors.contains("bob")) << test.name;
    }
}

TEST_F(ShellLogin, AnAccountNameThatCannotNameAFolderIsRefusedAtLogin) {
    // Each name would lead a path astray: ".." climbs, "a/b" adds a level, and a NUL ends the name
    // early in C file calls. The NUL is appended as a QChar because one inside a plain literal
    // would end the text there.
    for (const QString& name : QStringList{"..", "a/b", QString("a") + QChar(0)}) {
        fillSession(name, false);
        EXPECT_FALSE(controller().onLoginSuccess()) << name.toStdString();
        // No login in this test succeeds, so a set flag could come from nothing but a refused one.
        EXPECT_FALSE(controller().flags().userLoggedIn);
    }
}

} // namespace
