#include "DistributedNotificationCenter.h"
#include "EventLoopTurns.h"
#include "LoginController.h"
#include "NorvaneforMacController.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "RemoteBrowser.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Window = KeyWindowState::Window;

// The accented letter makes a wrong text encoding anywhere between the typed key, the tool's file
// and the service show up as a different key.
const QString kKey = QString::fromUtf8("my-\xC3\xA9-key");

// An Orka login of the application's core, driven without windows, against the account
// service's and the transfer tool's stand-ins.
class OrkaLogin : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // The controller's notification center needs a session bus. Without the daemon the test is
        // skipped before anything is started, and TearDown then resets pointers that are still
        // null.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(world.started());
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        center = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(bus->address(), "orka-application"));
        owner = std::make_unique<QObject>();
        // This must stay after the center and the owner are made, because login() goes through
        // init with both. Every alert's text is kept, so tests can compare the whole list and
        // notice an extra one.
        QObject::connect(&login(), &LoginController::alertRequested,
                         [this](const LoginOutcome& outcome) { alerts << outcome.alert; });
    }
    // The owner goes first, while the center that init was given still exists. The named
    // connection is dropped last: connectToBus returns an existing connection of the same name, so
    // the next test would otherwise be handed this test's bus.
    void TearDown() override {
        owner.reset();
        center.reset();
        QDBusConnection::disconnectFromBus("orka-application");
    }

    // Calls init each time and relies on getting the same controller back, so that the signals
    // connected in SetUp and the states read later belong together.
    NorvaneforMacController& controller() { return *NorvaneforMacController::init(*center, owner.get()); }
    LoginController& login() { return controller().loginControllerObject(); }

    // Entries in extra replace the defaults of the same name, which is how a test sets a private
    // key or a delay. The single 3000-byte file gives the tool a known used space to report.
    void putAccount(const QString& user, const QVariantMap& extra) {
        QVariantMap account = world.orkaAccount("pw");
        account.insert(extra);
        world.putAccount(user, account);
        writeText(world.stored(user, "/Users/a/one.txt"), QByteArray(3000, 'x'));
    }
    void logIn(const QString& user) {
        // The password typed below is the one putAccount sets, so a login fails for the reason a
        // test sets up and not for its password.
        login().displayLoginWindow();
        LoginWindowState typed;
        typed.user = user;
        typed.password = "pw";
        login().performLogin(typed);
        settle();
    }
    // The tool's check runs beside the event loop; the login goes on when it has answered, and
    // ends with the listing of the account's top folder.
    void settle() {
        // Both conditions are needed, as the check ends before the listing does. It also returns
        // when a key window opens, because the login then waits for the user with checking off. A
        // timeout fails the test but returns from this helper alone, so the caller goes on.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return !login().state().checking && !controller().remoteBrowser().isRemoteBrowserBusy();
            },
            TestTime::scaled(60000)));
    }
    // Answers the KeyEntry window, shown for an account that already has a private key.
    void enterKey(const QString& key) {
        login().newEncKeyClickedOKButton(key);
        settle();
    }
    // Answers the KeyChoice window, shown for an account whose encryption is not configured yet,
    // where a new key is typed twice.
    void confirmKey(const QString& key, const QString& confirmation) {
        login().confirmPrivateKey(key, confirmation);
        settle();
    }
    QString keyFile(NorvaneforMacController::FileIndex index) {
        return controller().pathForApplicationFile(index);
    }
    // Every file under the root that holds a key in clear.
    QStringList clearKeys() const {
        QStringList found;
        QDirIterator files(world.root().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Files are found by the ending of their name, not by their content, so a leftover
            // counts even when it is empty. Hidden files are searched as well.
            if (path.endsWith("_k.txt") || path.endsWith("TempEncryptionKey.txt"))
                found << path;
        }
        return found;
    }
    // Files outside the stand-ins' storage that hold the key as typed.
    QStringList filesHolding(const QString& key) const {
        QStringList found;
        QDirIterator files(world.root().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!path.startsWith(world.storage()) && file.open(QIODevice::ReadOnly) &&
                file.readAll().contains(key.toUtf8()))
                found << path;
        }
        return found;
    }
    QVariantMap loginDetails() {
        return PropertyList::readDictionary(keyFile(NorvaneforMacController::kLoginDetailsFilePath));
    }

    // Members are destroyed in reverse order, so the bus, which was given the world's root folder,
    // is gone before the world is.
    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> center;
    std::unique_ptr<QObject> owner;
    QStringList alerts;
};

TEST_F(OrkaLogin, ADefaultKeyAccountGoesStraightToTheMainWindow) {
    putAccount("bob", {});
    logIn("bob");
    EXPECT_EQ(login().keyWindowState().window, Window::None);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_FALSE(login().state().visible);
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_TRUE(login().isDefaultKeySet());
    EXPECT_EQ(PropertyList::readDictionary(keyFile(NorvaneforMacController::kDefaultKeyPath)).value("bob"),
              "DEFAULT");
    EXPECT_EQ(loginDetails().value("bob"), loginDetails().value(loginDetails().value("bob").toString()));
    const QList<QStringList> runs = world.toolRuns();
    // Without a private key there is nothing to check, so the quota comes first and the listing
    // second, and neither run names a key file.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.first().first(), "--calc-quota");
    EXPECT_EQ(runs.at(1).first(), "--auth-list2") << "the top folder is listed";
    for (const QStringList& run : runs)
        EXPECT_FALSE(run.join(' ').contains("--pvt-key"));
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();
}

// A new account chooses its private key during the login: the platform is configured with it,
// the tool checks it, and it is stored scrambled where the runs read it.
TEST_F(OrkaLogin, APrivateKeyChosenInTheLoginConfiguresTheAccountAndIsStored) {
    putAccount("alice", {{"encryptionConfigured", false}});
    logIn("alice");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyChoice);
    // The custom key is preselected and the default option is off, so the user of this account has
    // to type a key.
    EXPECT_EQ(login().keyWindowState().selected, KeyChoice::Option::Custom);
    EXPECT_FALSE(login().keyWindowState().defaultEnabled);
    EXPECT_TRUE(login().keyWindowState().defaultTextGrey);

    // Three characters are one too few. The window stays open for another try, and this attempt
    // starts no tool run, as the count of three runs further down shows.
    confirmKey("abc", "abc");
    EXPECT_EQ(alerts, QStringList{"Encryption key must contain 4 or more characters"});
    EXPECT_EQ(login().keyWindowState().window, Window::KeyChoice);

    confirmKey(kKey, kKey);
    // The one alert is still that of the short key; the accepted key adds none.
    EXPECT_EQ(alerts.size(), 1) << alerts.join("; ").toStdString();
    EXPECT_EQ(login().keyWindowState().window, Window::None);
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_FALSE(login().isDefaultKeySet());
    // The service's side is checked first: the platform received the key with its accented letter
    // intact.
    EXPECT_EQ(PropertyList::readDictionary(world.storage() + "/accounts.plist")
                  .value("alice")
                  .toMap()
                  .value("privateKey"),
              kKey);
    EXPECT_EQ(tessaryExtension::decryptedString(
                  tessaryExtension::loadStringFromFile(keyFile(NorvaneforMacController::kEncKeyPath))),
              kKey);
    const QString typedKeyFile = keyFile(NorvaneforMacController::kTempEncryptionKeyPath);
    const QList<QStringList> runs = world.toolRuns();
    // The typed key is first checked with a listing, then used for the quota, and both runs read
    // it from the temporary file. The third run is the listing of the top folder, made once the
    // key is stored.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs.at(0), (QStringList{"--port=443", "--proxy=", "--pvt-key=" + typedKeyFile, "--auth-list2",
                                       "--timeout=900", "alice@127.0.0.1::tessary/"}));
    EXPECT_EQ(runs.at(1),
              (QStringList{"--calc-quota", "--timeout=900", "--port=443", "--pvt-key=" + typedKeyFile,
                           "--xml-output", "--proxy=", "alice@127.0.0.1::tessary/"}));
    EXPECT_EQ(runs.at(2).first(), "--auth-list2") << "the top folder is listed with the stored key";
    EXPECT_TRUE(runs.at(2).join(' ').contains("--pvt-key="));
    // The second slash is the top folder's own path, added to the module name that ends in a slash
    // in the first two runs.
    EXPECT_EQ(runs.at(2).last(), "alice@127.0.0.1::tessary//");
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();
    EXPECT_EQ(loginDetails().value("Username"), "alice");
    EXPECT_TRUE(filesHolding(kKey).isEmpty())
        << "no log or state file holds the key in clear: " << filesHolding(kKey).join(", ").toStdString();
    // The environment is searched too, since child processes inherit it; the password variable
    // must also be empty once the login is over.
    EXPECT_FALSE(QProcessEnvironment::systemEnvironment().toStringList().join('\n').contains(kKey));
    EXPECT_TRUE(qgetenv("ORKA_PASSWORD").isEmpty());
    for (const QStringList& run : runs)
        EXPECT_FALSE(run.join(' ').contains(kKey)) << "the key is on no command line";
}

TEST_F(OrkaLogin, AWrongKeyAsksForTheKeyAgainWithAnEmptyFieldAndLeavesNoKeyBehind) {
    putAccount("carol", {{"privateKey", kKey}});
    logIn("carol");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyEntry);
    // A counter is compared because the window is the same before and after the refusal, so its
    // state alone could not show that the field was emptied.
    const int cleared = login().keyWindowState().fieldsCleared;
    enterKey("not-the-key");
    EXPECT_EQ(alerts, QStringList{"Enter a valid encryption key"});
    EXPECT_EQ(login().keyWindowState().window, Window::KeyEntry);
    EXPECT_GT(login().keyWindowState().fieldsCleared, cleared);
    EXPECT_EQ(login().keyWindowState().selected, KeyChoice::Option::Custom);
    EXPECT_FALSE(controller().mainWindowState().visible);
    // The refused key must not be stored, or later runs would use it.
    EXPECT_FALSE(QFileInfo::exists(keyFile(NorvaneforMacController::kEncKeyPath)));
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();

    // The right key is entered in the same window, which shows that a refusal leaves the login
    // able to go on without a new password.
    enterKey(kKey);
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();
}

TEST_F(OrkaLogin, AClosedKeyWindowKeepsTheLoginWindowAndNoKey) {
    putAccount("dave", {{"encryptionConfigured", false}});
    logIn("dave");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyChoice);
    login().keyWindowClosed();
    EXPECT_EQ(login().keyWindowState().window, Window::None);
    EXPECT_TRUE(login().state().visible);
    EXPECT_FALSE(login().state().checking);
    // The tool is first run with the chosen key, so closing the window before choosing one leaves
    // no run at all.
    EXPECT_TRUE(world.toolRuns().isEmpty());
    EXPECT_TRUE(clearKeys().isEmpty());
}

// The platform gives no answer: the user is asked to try again, and no key is left anywhere.
TEST_F(OrkaLogin, AFailedConfigurationAsksToTryAgainAndLeavesNoKey) {
    // Nothing is expected to listen on port 1, so the configuration request finds no server. The
    // account details still arrive, and the login gets as far as the key window.
    putAccount("erin", {{"encryptionConfigured", false}, {"quotaServer", "127.0.0.1:1"}});
    logIn("erin");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyChoice);
    confirmKey(kKey, kKey);
    EXPECT_EQ(alerts, QStringList{"Encryption could not be configured. Try again."});
    EXPECT_EQ(login().keyWindowState().window, Window::KeyChoice);
    // The configuration comes before the tool's check, so its failure ends the attempt before any
    // run.
    EXPECT_TRUE(world.toolRuns().isEmpty());
    EXPECT_TRUE(clearKeys().isEmpty());
    EXPECT_TRUE(filesHolding(kKey).isEmpty());
}

// A server of another protocol version: the user is told to update, the application ends with a
// failure status, and the key given to the tool is gone.
TEST_F(OrkaLogin, AProtocolMismatchEndsTheApplicationAfterItsAlert) {
    putAccount("fred", {{"privateKey", kKey}, {"protocolMismatch", true}});
    // The spy is attached before the login, so that an early request to quit would be counted as
    // well.
    QSignalSpy quit(&controller(), &NorvaneforMacController::quitRequested);
    logIn("fred");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyEntry);
    // The OK is sent without enterKey, because wait sees just the signals emitted after it begins,
    // and settle could let the one for quitting pass before that.
    login().newEncKeyClickedOKButton(kKey);
    ASSERT_TRUE(quit.wait(60000));
    EXPECT_EQ(alerts.value(0), "You are currently using an older version of the application. Download and "
                               "install the latest version");
    ASSERT_EQ(quit.size(), 1);
    EXPECT_EQ(quit.first().first().toInt(), 1);
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_TRUE(clearKeys().isEmpty());
}

// A private-key account's recalculation asks the tool for the quota with the stored key and
// without checking it again, keeps the button off until the answer is stored, and tells of the
// tool's refusal.
TEST_F(OrkaLogin, TheRecalculationStoresTheToolsFiguresWithoutAKeyCheck) {
    putAccount("gina", {{"privateKey", kKey}});
    logIn("gina");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyEntry);
    enterKey(kKey);
    ASSERT_TRUE(controller().mainWindowState().visible);
    // The file is added after the login, so the figure the login stored is out of date and a
    // correct one has to come from a new count.
    writeText(world.stored("gina", "/Users/a/big.bin"), QByteArray(1048576, 'b'));
    const qsizetype before = world.toolRuns().size();

    controller().recalculateQuota(true);
    EXPECT_FALSE(controller().mainWindowState().recalculateEnabled);
    EXPECT_TRUE(controller().mainWindowState().recalculateSpinning);
    // Sent while the first recalculation is still running; the count of one new run below shows
    // that it was ignored.
    controller().recalculateQuota(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().mainWindowState().recalculateEnabled; },
                                TestTime::scaled(60000)));
    EXPECT_FALSE(controller().mainWindowState().recalculateSpinning);
    EXPECT_FALSE(controller().flags().recalculateClicked);
    // Cuts off the runs of the login, leaving those the two clicks caused.
    const QList<QStringList> runs = world.toolRuns().mid(before);
    ASSERT_EQ(runs.size(), 1) << "a second click during the recalculation starts none";
    EXPECT_EQ(runs.first().first(), "--calc-quota");
    EXPECT_TRUE(runs.first().join(' ').contains("--pvt-key="));
    // 1048576 and 3000 bytes make about 1.00286 MB. The tolerance of 0.001 is smaller than the
    // share of the small file, so leaving that file out of the count would fail.
    EXPECT_NEAR(controller().getQuotaDetails().value("USEDQUOTASIZE").toDouble(),
                (1048576.0 + 3000) / 1048576, 0.001);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_TRUE(clearKeys().isEmpty());

    // Putting the account again with another state makes the next answer a refusal. The button
    // must come back on in that case too, or the user could not try later.
    putAccount("gina", {{"privateKey", kKey}, {"state", "maintenance"}});
    controller().recalculateQuota(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, TestTime::scaled(60000)));
    EXPECT_EQ(alerts, QStringList{"Your account is under maintenance. Try later."});
    EXPECT_TRUE(controller().mainWindowState().recalculateEnabled);
    EXPECT_TRUE(clearKeys().isEmpty());
}

// A tool that takes its time to answer holds no window: the event loop turns while it runs, and
// its answer is taken in on the main thread, at login and at a recalculation alike.
TEST_F(OrkaLogin, TheToolAnswersBesideTheEventLoopAndOnlyTheMainThreadTakesItIn) {
    putAccount("ivan", {{"privateKey", kKey}, {"answerDelayMs", 1500}});
    QList<QThread*> threads;
    // The lambda is connected without a receiver object, so it runs in the thread that emits the
    // signal. That makes the noted thread the emitter's own.
    const auto note = [&threads] { threads << QThread::currentThread(); };
    QObject::connect(&login(), &LoginController::stateChanged, note);
    QObject::connect(&login(), &LoginController::keyWindowChanged, note);
    QObject::connect(&login(), &LoginController::alertRequested, note);
    int ticks = 0;
    QTimer tick;
    // At 20 ms a tick, the tool's delay of 1500 ms leaves room for about 75 ticks, so a count of
    // zero means that the loop stood still.
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start();
    logIn("ivan");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyEntry);

    // Ticks from the login so far are dropped, so the check below speaks for the key check alone.
    ticks = 0;
    login().newEncKeyClickedOKButton(kKey);
    EXPECT_TRUE(login().state().checking) << "the OK returns while the tool checks the key";
    settle();
    EXPECT_GT(ticks, 0) << "the event loop turned while the tool ran";
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();

    const qsizetype before = world.toolRuns().size();
    controller().recalculateQuota(true);
    // A run is recorded when the tool starts and not when it answers, so this returns during the
    // delay, with the spinner still on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.toolRuns().size() > before; }, TestTime::scaled(60000)));
    EXPECT_TRUE(controller().mainWindowState().recalculateSpinning) << "the tool's answer is still out";
    ticks = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().mainWindowState().recalculateEnabled; },
                                TestTime::scaled(60000)));
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();
    ASSERT_FALSE(threads.isEmpty());
    // The test body runs on the main thread, so every noted signal must carry this same thread.
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

// A slow service holds no window either: the account's details, the platform's configuration of
// the chosen key and the account's totals are each asked while the event loop turns, and their
// answers arrive in the login's order.
TEST_F(OrkaLogin, ASlowServiceAnswersEachStepBesideTheEventLoop) {
    putAccount("jane", {{"encryptionConfigured", false}});
    // Set before the login, so the request for the account details is slowed as well as the later
    // ones.
    setReplyDelaySeconds(world.storage(), 2);
    const EventLoopTurns turns([this] { return login().isAskingAccountService(); });
    logIn("jane");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyChoice);
    // The count up to the key window is the baseline; the turns during the configuration and the
    // totals have to come on top of it.
    const int turnsBeforeTheKey = turns.count();
    EXPECT_GT(turnsBeforeTheKey, 1) << "the details were asked beside the event loop";

    // Called directly and not through confirmKey, whose settle would hide the state between the OK
    // and the answer.
    login().confirmPrivateKey(kKey, kKey);
    EXPECT_TRUE(login().isAskingAccountService()) << "the OK returns while the platform configures";
    EXPECT_TRUE(login().state().checking);
    settle();
    EXPECT_GT(turns.count(), turnsBeforeTheKey + 1);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_TRUE(controller().mainWindowState().visible);
    EXPECT_EQ(PropertyList::readDictionary(world.storage() + "/accounts.plist")
                  .value("jane")
                  .toMap()
                  .value("privateKey"),
              kKey);
    EXPECT_TRUE(clearKeys().isEmpty()) << clearKeys().join(", ").toStdString();
}

// A key window closed while the platform configures the account stops the request: its answer
// changes nothing, and the login window stays without a key.
TEST_F(OrkaLogin, AKeyWindowClosedDuringTheConfigurationTakesNoAnswer) {
    putAccount("kate", {{"encryptionConfigured", false}});
    logIn("kate");
    ASSERT_EQ(login().keyWindowState().window, Window::KeyChoice);
    // The delay is set after the login, so the key window opens without it. At 600 seconds no
    // answer comes within the test, and the request can end just by being stopped.
    setReplyDelaySeconds(world.storage(), 600);
    login().confirmPrivateKey(kKey, kKey);
    ASSERT_TRUE(login().isAskingAccountService());
    login().keyWindowClosed();
    EXPECT_FALSE(login().isAskingAccountService());
    // Gives events that are already queued a chance to run, so a late effect of the stopped
    // request would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(login().keyWindowState().window, Window::None);
    EXPECT_TRUE(login().state().visible);
    EXPECT_FALSE(login().state().checking);
    EXPECT_FALSE(controller().mainWindowState().visible);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_TRUE(world.toolRuns().isEmpty());
    EXPECT_TRUE(filesHolding(kKey).isEmpty());
}

// The account details may not have counted the stored files yet: their used space of 0 gives way
// to the tool's figure, while any other figure of theirs stands.
struct UsedSpace {
    // Becomes the ending of the test's name, so it may hold letters, digits and underscores and
    // must differ between cases.
    const char* name;
    qint64 detailsUsed;
    double shownMegabytes;
};

// Each parameter runs with a fixture of its own, so both cases can use the same user name.
class OrkaUsedSpace : public OrkaLogin, public testing::WithParamInterface<UsedSpace> {};

TEST_P(OrkaUsedSpace, AUsedSpaceOfZeroInTheAccountDetailsShowsTheToolsFigure) {
    putAccount("kate", {{"detailsUsedBytes", GetParam().detailsUsed}});
    logIn("kate");
    ASSERT_TRUE(controller().mainWindowState().visible);
    // The tolerance is far below the 0.00286 MB of the stored file, so a displayed 0 would not
    // pass for the tool's figure.
    EXPECT_NEAR(controller().getQuotaDetails().value("USEDQUOTASIZE").toDouble(), GetParam().shownMegabytes,
                1e-5);
}

// In the first case the details say 0 and the 3000 bytes counted by the tool are shown, about
// 0.00286 MB. In the second, 5242880 / 1048576 gives 5.0, which stands although the tool counts
// the same 3000 bytes.
INSTANTIATE_TEST_SUITE_P(DetailsFigures, OrkaUsedSpace,
                         testing::Values(UsedSpace{"Zero", 0, 3000.0 / 1048576},
                                         UsedSpace{"FiveMegabytes", 5242880, 5.0}),
                         [](const testing::TestParamInfo<UsedSpace>& info) { return info.param.name; });

// The main server the account service names is kept in the user's root folder, the user's alone.
TEST_F(OrkaLogin, TheMainServerIsWrittenToTheRootFolder) {
    putAccount("hank", {{"mainServer", "main.example.net:8443"}});
    logIn("hank");
    const QString path = keyFile(NorvaneforMacController::kRootUserFolder) + "/jspserver";
    EXPECT_EQ(tessaryExtension::loadStringFromFile(path), "main.example.net:8443");
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any single right of the group or of others makes this fail; the owner's rights are left
    // open.
    EXPECT_FALSE(QFileInfo(path).permissions() & others);
}

} // namespace
