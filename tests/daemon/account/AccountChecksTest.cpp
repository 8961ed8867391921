#include "Clock.h"
#include "DaemonTestApp.h"
#include "DaemonWorld.h"
#include "FolderNameRule.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "QuotaFile.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Controller = NorvaneDaemonController;

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Sends this process's web requests of both schemes through the proxy while it lives.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QString& proxy) {
        for (const char* name : {"http_proxy", "https_proxy"})
            qputenv(name, proxy.toUtf8());
        for (const char* name : {"no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
            qunsetenv(name);
    }
    ~ProxyEnvironment() {
        for (const char* name : {"http_proxy", "https_proxy"})
            qunsetenv(name);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
};

// The daemon's account checks against the account-service stand-in of a stand-in world: the
// account "alice" (password "alice-secret"), stored on "localhost", with the world's service as
// its quota server.
class AccountChecks : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        ASSERT_TRUE(world.started());
        ASSERT_GT(world.httpsPort(), 0);
        putAlice({});
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        Clock::setFixedNow(kStart);
        controller = std::make_unique<Controller>();
        controller->mLookupRetryWaitsMs = {0, 0, 0};
        controller->gNorvaneUserName = controller->guserName = "alice";
        controller->gPasswordString = "alice-secret";
        controller->gServerName = "old.example";
        controller->gQuotaServerName = quotaServer();
        controller->mSessionFilePath = world.path("session.txt");
        writeLoginDetails({});
    }
    void TearDown() override {
        controller.reset();
        Clock::setFixedNow(QDateTime());
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    QString quotaServer() const { return QString("127.0.0.1:%1").arg(world.httpsPort()); }

    void putAlice(const QVariantMap& changes) {
        QVariantMap account = world.classicAccount("alice-secret");
        account["storageServer"] = "localhost";
        account["quotaServer"] = quotaServer();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            account[it.key()] = it.value();
        world.putAccount("alice", account);
    }

    QString loginDetailsPath() const {
        return Controller::fillTemplate(controller->pathForApplicationFile(Controller::kLoginDetailsFilePath),
                                        {"alice"});
    }
    void writeLoginDetails(const QVariantMap& extra) const {
        QVariantMap details{{"NorvaneUsername", "alice"},
                            {"NorvanePassword", tessaryExtension::encryptedString("alice-secret")},
                            {"Username", "alice"},
                            {"Password", tessaryExtension::encryptedString("alice-secret")}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            details[it.key()] = it.value();
        QDir().mkpath(QFileInfo(loginDetailsPath()).path());
        ASSERT_TRUE(PropertyList::write(loginDetailsPath(), details));
    }
    QString session() const { return tessaryExtension::loadStringFromFile(controller->mSessionFilePath); }

    QString quotaFile() const {
        return Controller::fillTemplate(controller->pathForApplicationFile(Controller::kUserDetailsPath),
                                        {"alice"});
    }

    StandinWorld world;
    std::unique_ptr<Controller> controller;
};

TEST_F(AccountChecks, TheLookupGivesTheServersOfTheServiceReply) {
    ASSERT_TRUE(controller->getTessaryDetailsForUser("alice", "alice-secret"));
    EXPECT_EQ(controller->gServerName, "localhost");
    EXPECT_EQ(controller->gQuotaServerName, quotaServer());
    EXPECT_EQ(controller->gUserAtServer, "alice@localhost::tessary");
}

TEST_F(AccountChecks, RefusedAccountsKeepTheirServersAndSayWhy) {
    struct Case {
        QVariantMap change;
        const char* line;
    };
    const Case cases[] = {
        {{{"state", "cancelled"}}, "Login failed. Error: account has been canceled"},
        {{{"state", "expired"}}, "Login failed. Error: account has expired"},
        {{{"state", "maintenance"}}, "Your account is under maintenance."},
        {{{"password", "changed"}}, "Login failed. Error: password do not match"},
    };
    for (const Case& c : cases) {
        putAlice(c.change);
        EXPECT_FALSE(controller->getTessaryDetailsForUser("alice", "alice-secret")) << c.line;
        EXPECT_EQ(controller->gServerName, "old.example") << c.line;
        EXPECT_TRUE(session().contains(c.line)) << c.line;
    }
}

// Unusable answers are no answers: the run goes on (or not) with the servers it had.
TEST_F(AccountChecks, AnUnknownAccountKindOrAServerThatIsNoHostNameIsRefused) {
    for (const QVariantMap& change :
         {QVariantMap{{"acctype", "GOLD"}}, QVariantMap{{"storageServer", "a b;c"}},
          QVariantMap{{"quotaServer", "<html>"}}}) {
        putAlice(change);
        EXPECT_FALSE(controller->getTessaryDetailsForUser("alice", "alice-secret"));
        EXPECT_EQ(controller->gServerName, "old.example");
        EXPECT_EQ(controller->gQuotaServerName, quotaServer());
    }
}

TEST_F(AccountChecks, TheOrkaLookupIsMadeOncePerDay) {
    controller->mIsOrkaUser = true;
    putAlice({{"kind", "orka"}});
    SchedulesArchive::write({scheduledJob(kStart, 2, "/none", "alice")});
    const auto validate = [this](const QDateTime& now) {
        Clock::setFixedNow(now);
        controller->mScriptCall = false; // each run's set-up clears it
        EXPECT_TRUE(controller->isValidUser("alice"));
    };
    validate(kStart);
    EXPECT_EQ(controller->gServerName, "localhost");
    EXPECT_EQ(SchedulesArchive::read().value(0).serverName(), "localhost");

    putAlice({{"kind", "orka"}, {"storageServer", "moved.example"}});
    validate(kStart.addSecs(1440 * 60));
    EXPECT_EQ(controller->gServerName, "localhost") << "a day has not passed";
    validate(kStart.addSecs(1441 * 60));
    EXPECT_EQ(controller->gServerName, "moved.example");
    EXPECT_EQ(SchedulesArchive::read().value(0).serverName(), "moved.example");
    EXPECT_EQ(PropertyList::readDictionary(loginDetailsPath()).value("serverName"), "moved.example");
}

TEST_F(AccountChecks, TheHourlyLookupIsMadeOncePerRunUnlessTheAccountMoved) {
    const auto lookUp = [this](qint64 minutes, bool newRun) {
        Clock::setFixedNow(kStart.addSecs(minutes * 60));
        if (newRun)
            controller->mScriptCall = false;
        controller->gServerName = "old.example";
        EXPECT_TRUE(controller->makeScriptCall("alice"));
        return controller->gServerName != QLatin1String("old.example");
    };
    EXPECT_TRUE(lookUp(0, true));
    EXPECT_FALSE(lookUp(1, false)) << "a second account error of the run";
    EXPECT_FALSE(lookUp(59, true));
    EXPECT_TRUE(lookUp(60, true));
    controller->specialErrorOnAccountMove = true;
    EXPECT_TRUE(lookUp(61, true)) << "a moved account forces the lookup";
    EXPECT_FALSE(controller->specialErrorOnAccountMove);
}

TEST_F(AccountChecks, TheLoginDetailsGetTheServersAndNoEntryOfAnUnknownWebHost) {
    SchedulesArchive::write({scheduledJob(kStart, 2, "/none", "alice")});
    ASSERT_TRUE(controller->makeScriptCall("alice"));
    const QVariantMap details = PropertyList::readDictionary(loginDetailsPath());
    EXPECT_EQ(details.value("serverName"), "localhost");
    EXPECT_EQ(details.value("quotaServername"), quotaServer());
    EXPECT_EQ(details.value("UserAtServer"), "alice@localhost::tessary");
    EXPECT_EQ(details.value("localhost"), quotaServer());
    EXPECT_FALSE(details.contains("alice")) << "the quota server has no known web host";
    EXPECT_EQ(QFileInfo(loginDetailsPath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    EXPECT_EQ(PropertyList::readDictionary(
                  controller->pathForApplicationFile(Controller::kLastUserLoginDetailsFilePath))
                  .value("serverName"),
              "localhost");
}

TEST_F(AccountChecks, TheQuotaFiguresComeFromTheService) {
    putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 85 * 1048576}});
    controller->quota().recalculateQuota();
    const QVariantMap quota = controller->getQuotaDetails();
    EXPECT_DOUBLE_EQ(quota.value("TOTALQUOTASIZE").toDouble(), 100);
    EXPECT_DOUBLE_EQ(quota.value("USEDQUOTASIZE").toDouble(), 85);
    const QVariantMap stored = PropertyList::readDictionary(quotaFile());
    EXPECT_EQ(tessaryExtension::decryptedString(stored.value("TOTALQUOTASIZE").toString()).toDouble(), 100)
        << "the application and the monitor unscramble the total";
    controller->mUsedQuota = quota.value("USEDQUOTASIZE").toDouble();
    EXPECT_TRUE(controller->isQuotaExceededforUser("alice"));
}

TEST_F(AccountChecks, AnHtmlQuotaReplyChangesNothing) {
    controller->quota().updateQuotaDetails({{"TOTALQUOTASIZE", 500.0}, {"USEDQUOTASIZE", 12.0}});
    controller->gPasswordString = "wrong"; // the service answers with an HTML page
    controller->quota().recalculateQuota();
    const QVariantMap quota = controller->getQuotaDetails();
    EXPECT_DOUBLE_EQ(quota.value("TOTALQUOTASIZE").toDouble(), 500);
    EXPECT_DOUBLE_EQ(quota.value("USEDQUOTASIZE").toDouble(), 12);
}

// An account without known figures gets them from the service before its first run.
TEST_F(AccountChecks, TheDispatchRefreshStopsARunThatNoLongerFits) {
    putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 95 * 1048576}});
    QFile::remove(loginDetailsPath());
    controller->gCurrentSchedule = scheduledJob(kStart, 2, "/none", "alice");
    controller->gCurrentSchedule->setQuotaServerName(quotaServer());
    EXPECT_TRUE(controller->quota().refreshQuotaBeforeRun());
    EXPECT_DOUBLE_EQ(controller->mUsedQuota, 95);
    EXPECT_TRUE(controller->quota().isQuotaExceededAfterRefresh(true));
    EXPECT_FALSE(controller->quota().refreshQuotaBeforeRun()) << "once per account and half hour";
}

// A total no account can have, whichever of the service's answers brings it, is never stored:
// the stored figures stay as they were, and the next truthful answer is stored.
TEST_F(AccountChecks, AQuotaNoAccountCanHaveIsNeverStored) {
    for (const char* lie : {"NaN", "-5120", "1e300"}) {
        SCOPED_TRACE(lie);
        putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 0}, {"quotaText", lie}});
        controller->quota().updateQuotaDetails({{"TOTALQUOTASIZE", 5.0}, {"USEDQUOTASIZE", 0.0}});
        controller->quota().checkForTotalQuota();
        EXPECT_EQ(QuotaFile(quotaFile()).read(), (QuotaFile::Figures{5, 0}));
        controller->quota().recalculateQuota();
        EXPECT_EQ(QuotaFile(quotaFile()).read(), (QuotaFile::Figures{5, 0}));
    }
    putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 0}});
    controller->quota().checkForTotalQuota();
    EXPECT_EQ(QuotaFile(quotaFile()).read(), (QuotaFile::Figures{100, 0}));
}

// A used figure no account can have (one a lying transfer tool left) blocks no run: the next
// account check asks the service again and stores what it says.
TEST_F(AccountChecks, AStoredUsedFigureThatCannotBeTrueIsAskedAgainAtTheNextCheck) {
    putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 30 * 1048576}});
    ASSERT_TRUE(
        PropertyList::write(quotaFile(), QVariantMap{{"TOTALQUOTASIZE", QuotaFile::storedFigure(100)},
                                                     {"USEDQUOTASIZE", QuotaFile::storedFigure(9.5e16)}}));
    controller->gCurrentSchedule = scheduledJob(kStart, 2, "/none", "alice");
    controller->gCurrentSchedule->setQuotaServerName(quotaServer());
    EXPECT_TRUE(controller->quota().refreshQuotaBeforeRun());
    EXPECT_DOUBLE_EQ(controller->mUsedQuota, 30);
    EXPECT_FALSE(controller->quota().isQuotaExceededAfterRefresh(true));
    EXPECT_EQ(QuotaFile(quotaFile()).read(), (QuotaFile::Figures{100, 30}));
}

TEST_F(AccountChecks, QuotaFiguresReadBackAsTheyWereHandedIn) {
    for (const QVariant& total : {QVariant(1024.0), QVariant(QString("1024.00")),
                                  QVariant(tessaryExtension::encryptedString("1024.00"))}) {
        controller->quota().updateQuotaDetails({{"TOTALQUOTASIZE", total}, {"USEDQUOTASIZE", -3.0}});
        const QVariantMap quota = controller->getQuotaDetails();
        EXPECT_DOUBLE_EQ(quota.value("TOTALQUOTASIZE").toDouble(), 1024) << total.toString().toStdString();
        EXPECT_DOUBLE_EQ(quota.value("USEDQUOTASIZE").toDouble(), 0);
    }
}

TEST_F(AccountChecks, QuotaIsExceededWhenTwentyMegabytesOrLessAreFree) {
    struct Case {
        double total;
        double used;
        bool exceeded;
    };
    for (const Case& c :
         {Case{100, 79.6, true}, Case{100, 79.4, false}, Case{20, 20, false}, Case{20, 0, false}}) {
        controller->quota().updateQuotaDetails({{"TOTALQUOTASIZE", c.total}, {"USEDQUOTASIZE", 0.0}});
        controller->mUsedQuota = c.used;
        EXPECT_EQ(controller->isQuotaExceededforUser("alice"), c.exceeded) << c.total << " " << c.used;
    }
    controller->mIsBusinessUser = true;
    EXPECT_FALSE(controller->isQuotaExceededforUser("alice"));
}

TEST_F(AccountChecks, TheOlderLookupsGiveTheServersToo) {
    ASSERT_TRUE(controller->getLocationAll("alice"));
    EXPECT_EQ(controller->gServerName, "localhost");
    EXPECT_EQ(controller->gQuotaServerName, quotaServer());
    EXPECT_EQ(controller->mGetLocationAllCallCount, 1);

    putAlice({{"kind", "orka"}, {"storageServer", "orka7.example"}});
    ASSERT_TRUE(controller->fetchServerIP());
    EXPECT_EQ(controller->gServerName, "orka7.example");
    controller->gPasswordString = "wrong";
    EXPECT_FALSE(controller->fetchServerIP());
    EXPECT_EQ(controller->gServerName, "orka7.example");
}

TEST_F(AccountChecks, TheLoginCheckRunsTheToolWithThePasswordInItsEnvironmentOnly) {
    controller->mTessaryExecutorPath = TSLocalizedString("SchedulerExecuterPath");
    controller->gServerName = "localhost";
    EXPECT_TRUE(controller->isValidUser("alice"));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("RSYNC_PASSWORD")) << "never in the daemon's own environment";

    controller->gPasswordString = "wrong";
    EXPECT_FALSE(controller->isValidUser("alice"));
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(
                    controller->pathForApplicationFile(Controller::kSchedulerLoginInfo))
                    .contains("_exit_cleanup(code=5"));
}

TEST_F(AccountChecks, OnlyAnExitLineWithCodeZeroIsALogin) {
    const QString output = controller->pathForApplicationFile(Controller::kSchedulerLoginInfo);
    QDir().mkpath(QFileInfo(output).path());
    const QList<QPair<QString, bool>> cases{
        {"opening tcp connection\n_exit_cleanup(code=0, file=main.c, line=1060): about to call exit(0)\n",
         true},
        {"_exit_cleanup(code=10, file=main.c, line=1060)\n", false},
        {"@ERROR: auth failed on module tessary\n", false},
        {"_exit_cleanup(code=\n", false},
        {"", false}};
    for (const auto& [text, success] : cases) {
        writeText(output, text.toUtf8());
        EXPECT_EQ(controller->isLoginSuccess(), success) << text.toStdString();
    }
}

TEST(MultipleComputerFolder, NamesAreCleanedToOneFolder) {
    const QList<QPair<QString, QString>> cases{{"Office Mac #2", "OFFICEMAC2_MAC"},
                                               {"ann’s (laptop)", "ANNSLAPTOP_MAC"},
                                               {"$%^ !#", ""},
                                               {"-- desk/top --", "DESK_TOP_MAC"},
                                               {"café", "CAFÉ_MAC"}};
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(FolderNameRule::remoteFolderName(name), folder) << name.toStdString();
}

TEST_F(AccountChecks, TheTopFolderListingDecidesTheComputersFolderAndAFailureKeepsTheSetting) {
    writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac #2\"\n");
    controller->gCurrentSchedule = scheduledJob(kStart, 2, "/none", "alice");
    const QString statePath = controller->pathForApplicationFile(Controller::kMultiplePCStateFilePath);
    const auto state = [&] { return PropertyList::readDictionary(statePath).value("alice").toMap(); };

    controller->remoteListingRoot("//Documents|0|2024-01-01 00:00:00|40700||");
    EXPECT_EQ(state().value("EnableMultipleMacBackupKey"), "2");
    EXPECT_EQ(controller->mDestinationPath, "/");

    for (const char* failure : {"Invalid account.", "Invalid path.", "<html><body>502</body></html> padding"})
        controller->remoteListingRoot(failure);
    EXPECT_EQ(state().value("EnableMultipleMacBackupKey"), "2") << "an error is not an answer";

    controller->remoteListingRoot("//HOME_MAC|0|2024-01-01 00:00:00|40700||");
    EXPECT_EQ(state().value("EnableMultipleMacBackupKey"), "1");
    EXPECT_EQ(state().value("MultipleMacFolderName"), "OFFICEMAC2_MAC");
    EXPECT_EQ(controller->mDestinationPath, "OFFICEMAC2_MAC");

    QFile::remove(statePath);
    controller->parseURL("/");
    EXPECT_EQ(state().value("EnableMultipleMacBackupKey"), "1") << "an account without files";
}

TEST_F(AccountChecks, ACancelledAccountLosesItsJobsAndTheRunIsReset) {
    NorvaneScheduleItem bob = scheduledJob(kStart, 2, "/none", "bob");
    SchedulesArchive::write({scheduledJob(kStart, 2, "/none", "alice"),
                             scheduledJob(kStart.addSecs(60), 2, "/none", "alice"), bob});
    const QString loggedIn = controller->pathForApplicationFile(Controller::kLoggedInUserNamesListPath);
    writeText(loggedIn, "alice\nbob");
    controller->mIsRunning = controller->mIsBackupRunning = true;
    controller->mRun.mRetryCountEngine1 = 3;

    EXPECT_FALSE(controller->handleCancelAccount("nvorka error: error in socket IO (code 10)"));
    EXPECT_TRUE(
        controller->handleCancelAccount("@ERROR: account has been cancelled\nnvorka error: (code 5)"));

    const QList<NorvaneScheduleItem> left = SchedulesArchive::read();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().username(), "bob");
    EXPECT_EQ(tessaryExtension::loadStringFromFile(loggedIn), "bob");
    EXPECT_TRUE(session().contains("Reason: account 'alice' has been canceled"));
    EXPECT_EQ(controller->readSchedulerState(), "0");
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_FALSE(controller->mIsBackupRunning);
    EXPECT_EQ(controller->mRun.mRetryCountEngine1, 0);
}

// The account-status request carries the password, so it goes to the service only over TLS, with
// the stand-in's certificate checked against the configured CA. A proxy on the way sees tunnels to
// the HTTPS port and nothing of the requests; a plain-HTTP request would show it its address.
TEST_F(AccountChecks, TheAccountStatusIsAskedOverTlsOnly) {
    QDir().mkpath(world.path("proxy"));
    ProxyServer proxy(world.path("proxy"), "ann", "Pr0xy-p4ss");
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    const ProxyEnvironment through(QString("http://ann:Pr0xy-p4ss@127.0.0.1:%1").arg(proxy.port()));
    const struct {
        const char* state;
        int status;
    } cases[] = {{"active", 0}, {"expired", 1}, {"cancelled", 2}};
    for (const auto& c : cases) {
        putAlice({{"state", c.state}});
        EXPECT_EQ(controller->isAccountExpiredForUser("alice"), c.status) << c.state;
    }
    const QString log = tessaryExtension::loadStringFromFile(proxy.logPath());
    QStringList requests;
    for (const QString& line : log.split('\n'))
        if (line.contains("Request (file descriptor"))
            requests << line.section("): ", 1);
    ASSERT_FALSE(requests.isEmpty()) << log.toStdString();
    for (const QString& request : requests)
        EXPECT_EQ(request, QString("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(world.httpsPort()));
    EXPECT_FALSE(log.contains("alice-secret")) << log.toStdString();
}

} // namespace
