#include "LoginController.h"
#include "EventLoopTurns.h"
#include "EventWait.h"
#include "OtherProgramLock.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "DaemonRequestFile.h"
#include "DictionaryFile.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>

namespace {

class DetailsService : public AccountRequests {
public:
    QByteArray details =
        "<user acctype=\"NORVANE\" accstat=\"A\" server1=\"www5.example.test\" "
        "server2=\"store2.example.test\" server5=\"quota5.example.test\" quota=\"5368709120\" "
        "mappeduser=\"alice_c\" mappedpassword=\"pw2\"/>";
    QStringList asked;
    Reply accountDetails(const QString& user, const QString& password) override {
        asked << "details " + user + " " + password;
        return {details, false};
    }
    Reply emailAccounts(const QString& address) override {
        asked << "email " + address;
        return {};
    }
    Reply userStatus(const QString&, const QString& user) override {
        asked << "status " + user;
        return {"alice_c active 2011-03-14 09:30:00", false};
    }
};

class LoginControllerWorld : public ShellWorld {
protected:
    void rememberLogin(int remember, int connectOnLogin, const QString& password = "secret") {
        const QString path =
            controller().pathForApplicationFile(NorvaneforMacController::kLastUserLoginDetailsFilePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(PropertyList::write(
            path, QVariantMap{{"NorvaneUsername", "alice"},
                              {"NorvanePassword", tessaryExtension::encryptedString(password)},
                              {"Username", "alice_c"},
                              {"Password", tessaryExtension::encryptedString("pw2")},
                              {"RememberDetails", remember},
                              {"ConnectOnLogin", connectOnLogin}}));
    }
    LoginController& login() {
        if (!mLogin)
            mLogin = std::make_unique<LoginController>(controller(), service);
        return *mLogin;
    }
    QString sessionLog() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"));
    }
    // The account service is asked off the window's thread: its answer comes back through the
    // event loop.
    void answered() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !login().isAskingAccountService(); }, TestTime::scaled(60000)));
    }

    DetailsService service;
    std::unique_ptr<LoginController> mLogin;
};

TEST_F(LoginControllerWorld, ARememberedConnectOnLoginLogsInAtOnceButNeverAfterADisconnect) {
    rememberLogin(1, 1);
    login().displayLoginWindow();
    login().onApplicationLaunch();
    answered();
    EXPECT_EQ(service.asked.first(), "details alice secret");
    EXPECT_FALSE(login().state().visible);
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_EQ(controller().currentTessaryUserName(), "alice_c");
    EXPECT_TRUE(sessionLog().contains("Successfully logged on to 'alice' account"));
    const QString details = controller().pathForApplicationFile(19);
    const QVariantMap stored = DictionaryFile(details).read();
    EXPECT_EQ(stored.value("Username"), "alice_c");
    EXPECT_EQ(stored.value("New User"), "YES") << "the user's status was asked and recorded";
    EXPECT_EQ(stored.value("alice_c"), "www5.example.test");
    EXPECT_EQ(UserDefaults(UserDefaults::path()).objectForKey("ConnectAfterRebootKey ").toBool(), false);
    EXPECT_TRUE(qgetenv("RSYNC_PASSWORD").isEmpty()) << "the storage password stays out of the environment";

    const qsizetype asked = service.asked.size();
    login().onDisconnect();
    EXPECT_EQ(service.asked.size(), asked);
    EXPECT_TRUE(login().state().visible);
    EXPECT_EQ(login().state().user, "alice");
}

// The login details' lock held by another program for the whole login: the record waits for it
// off the window thread, which turns on meanwhile, and the login goes on to the main window once the
// wait has ended, the record not written over the other program's change.
TEST_F(LoginControllerWorld, TheRecordWaitsForALockHeldElsewhereWithoutHoldingTheWindowThread) {
    rememberLogin(1, 1);
    controller().session().gNorvaneUserName = "alice";
    const QString details =
        controller().pathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    OtherProgramLock lock(details);
    ASSERT_TRUE(lock.held());
    const EventLoopTurns turns([this] { return login().isAskingAccountService(); });
    login().displayLoginWindow();
    login().onApplicationLaunch();
    ASSERT_TRUE(EventWait::until([this] { return controller().mainWindowState().visible; }, 60000));
    EXPECT_GT(turns.count(), 10) << "the window thread waited for the lock";
    EXPECT_FALSE(QFileInfo::exists(details));
}

struct LaunchCase {
    int remember;
    int connectOnLogin;
    const char* password;
    bool atOnce;
};

TEST_F(LoginControllerWorld, TheRememberedLoginGoesAheadOnlyWhenAskedAndFilled) {
    for (const LaunchCase& c :
         {LaunchCase{1, 0, "secret", false}, LaunchCase{0, 1, "secret", false}, LaunchCase{1, 1, "", true}}) {
        service.asked.clear();
        mLogin.reset();
        rememberLogin(c.remember, c.connectOnLogin, c.password);
        login().displayLoginWindow();
        login().onApplicationLaunch();
        answered();
        EXPECT_EQ(!service.asked.isEmpty(), c.atOnce) << c.remember << c.connectOnLogin << c.password;
    }
}

TEST_F(LoginControllerWorld, ARefusedLoginShowsItsAlertAndKeepsTheWindow) {
    service.details = "<user message=\"FAILURE\" desc=\"passwords do not match\"/>";
    QList<LoginOutcome> alerts;
    QObject::connect(&login(), &LoginController::alertRequested,
                     [&alerts](const LoginOutcome& outcome) { alerts << outcome; });
    login().displayLoginWindow();
    LoginWindowState typed;
    typed.user = "alice";
    typed.password = "wrong";
    login().performLogin(typed);
    answered();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().alert, "Password does not match.");
    EXPECT_TRUE(login().state().visible);
    EXPECT_FALSE(login().state().checking);
    EXPECT_TRUE(sessionLog().contains("Login failed. Error: password does not match"));
    EXPECT_FALSE(controller().mainWindowState().visible);
}

TEST_F(LoginControllerWorld, LinksCarryTheUserNameEncoded) {
    login().displayLoginWindow();
    EXPECT_TRUE(
        login().linkUrl("firewallGuidance", "a&b c").toString(QUrl::FullyEncoded).contains("user=a%26b%20c"));
    EXPECT_TRUE(login().linkUrl("upgradeAccount", QString()).isEmpty());
    EXPECT_FALSE(login().linkUrl("forgotPassword", QString()).isEmpty());
}

// The session's end brings the login window back in a half-second fade.
TEST_F(LoginControllerWorld, ADisconnectFadesTheLoginWindowIn) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    DisconnectServices& disconnect = controller();
    disconnect.showLoginWindow();
    controller().setWindows(nullptr);
    ASSERT_FALSE(windows.calls.isEmpty());
    EXPECT_EQ(windows.calls.first(), "fadeInLoginWindow 0.5");
    EXPECT_TRUE(windows.calls.contains("showLoginWindow"));
}

// The main window opens first; the quota recalculation of an account without a used figure starts
// after, as a job of its own.
TEST_F(LoginControllerWorld, TheRecalculationStartsOnceTheMainWindowHasOpened) {
    rememberLogin(1, 1);
    // A status already recorded is not asked: the main window opens with the login's answer.
    controller().session().gNorvaneUserName = "alice";
    const QString details =
        controller().pathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"New User", "YES"}}));
    const auto recalculationAsked = [this] {
        return DaemonRequestFile(controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath))
            .pendingUsers()
            .contains("alice");
    };
    login().displayLoginWindow();
    login().onApplicationLaunch();
    // Returns at the end of the turn that opened the main window, before what it posted has run.
    ASSERT_TRUE(EventWait::untilTurnEnds([this] { return controller().mainWindowState().visible; }, 60000));
    // The daemon has taken the listing the login asked for.
    ASSERT_TRUE(DaemonRequestFile(controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath))
                    .removeUser("alice"));
    EXPECT_FALSE(recalculationAsked());
    EXPECT_FALSE(controller().isQuotaScriptRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(recalculationAsked());
}

// The account service answers only when the test lets it, on the job's worker.
class HeldService : public DetailsService {
public:
    Reply accountDetails(const QString& user, const QString& password) override {
        reached.release();
        answer.acquire();
        return DetailsService::accountDetails(user, password);
    }
    void stop() override { answer.release(); }
    QSemaphore reached;
    QSemaphore answer;
};

class SlowServiceLogin : public LoginControllerWorld {
protected:
    LoginController& slowLogin() {
        if (!mSlowLogin)
            mSlowLogin = std::make_unique<LoginController>(controller(), held);
        return *mSlowLogin;
    }
    void pressLogin() {
        slowLogin().displayLoginWindow();
        slowLogin().makeLoginWindowVisible();
        LoginWindowState typed;
        typed.user = "alice";
        typed.password = "secret";
        slowLogin().performLogin(typed);
    }
    QString detailsPath(unsigned index) { return controller().pathForApplicationFile(index); }

    HeldService held;
    std::unique_ptr<LoginController> mSlowLogin;
};

// While the service has not answered, the window's thread runs on and the window shows that it
// checks; the answer then opens the main window.
TEST_F(SlowServiceLogin, TheWindowStaysLiveAndChecksUntilTheServiceAnswers) {
    pressLogin();
    ASSERT_TRUE(QTest::qWaitFor([this] { return held.reached.available() > 0; }, TestTime::scaled(5000)));
    EXPECT_TRUE(slowLogin().isAskingAccountService());
    EXPECT_TRUE(slowLogin().state().checking);
    EXPECT_TRUE(slowLogin().state().visible);
    EXPECT_FALSE(controller().mainWindowState().visible);
    held.answer.release();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return controller().mainWindowState().visible; }, TestTime::scaled(60000)));
    EXPECT_FALSE(slowLogin().state().visible);
    EXPECT_EQ(controller().currentTessaryUserName(), "alice_c");
}

// The login window's Cancel ends the application, and the login with it: the request is
// stopped, and nothing of the login is kept or written.
TEST_F(SlowServiceLogin, ALoginEndedWhileTheServiceIsAskedLeavesNothingBehind) {
    pressLogin();
    ASSERT_TRUE(QTest::qWaitFor([this] { return held.reached.available() > 0; }, TestTime::scaled(5000)));
    mSlowLogin.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_TRUE(controller().currentTessaryUserName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(detailsPath(NorvaneforMacController::kLoginDetailsFilePath)));
    EXPECT_FALSE(QFileInfo::exists(detailsPath(NorvaneforMacController::kLastUserLoginDetailsFilePath)));
    EXPECT_FALSE(sessionLog().contains("Successfully logged on"));
}

// The user's status is asked after the login window has closed, at most twice, each up to a
// minute: the window thread runs on meanwhile, and the main window opens with the answer.
class HeldStatusService : public DetailsService {
public:
    Reply userStatus(const QString& server, const QString& user) override {
        reached.release();
        answer.acquire();
        return DetailsService::userStatus(server, user);
    }
    void stop() override { answer.release(); }
    QSemaphore reached;
    QSemaphore answer;
};

class SlowStatusLogin : public LoginControllerWorld {
protected:
    LoginController& statusLogin() {
        if (!mStatusLogin)
            mStatusLogin = std::make_unique<LoginController>(controller(), held);
        return *mStatusLogin;
    }
    // Logs in up to the status request, which the service holds.
    void loginUpToTheStatus() {
        rememberLogin(1, 1);
        statusLogin().displayLoginWindow();
        statusLogin().onApplicationLaunch();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return held.reached.available() > 0; }, TestTime::scaled(60000)));
    }
    QVariantMap loginDetails() {
        return DictionaryFile(
                   controller().pathForApplicationFile(NorvaneforMacController::kLoginDetailsFilePath))
            .read();
    }

    HeldStatusService held;
    std::unique_ptr<LoginController> mStatusLogin;
};

TEST_F(SlowStatusLogin, TheMainWindowOpensWithTheStatusWhileTheWindowThreadRunsOn) {
    loginUpToTheStatus();
    EXPECT_FALSE(statusLogin().state().visible) << "the login window closes before the status is asked";
    EXPECT_TRUE(statusLogin().isAskingAccountService());
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_FALSE(loginDetails().contains("New User"));
    held.answer.release();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return controller().mainWindowState().visible; }, TestTime::scaled(60000)));
    EXPECT_EQ(loginDetails().value("New User"), "YES");
    EXPECT_TRUE(controller().session().mIsNewUser);
    EXPECT_FALSE(controller().session().mIsNewUserError);
}

// A session left while its status is asked stops the request: the answer opens no main window and
// records nothing.
TEST_F(SlowStatusLogin, ASessionLeftWhileTheStatusIsAskedTakesNoAnswer) {
    loginUpToTheStatus();
    statusLogin().onDisconnect();
    EXPECT_FALSE(statusLogin().isAskingAccountService());
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_FALSE(loginDetails().contains("New User"));
    EXPECT_TRUE(statusLogin().state().visible);
}

} // namespace
