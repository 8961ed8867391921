#include "Clock.h"
#include "DaemonWorld.h"
#include "FakeNotificationService.h"
#include "HangingService.h"
#include "HostPaths.h"
#include "LoopbackPort.h"
#include "PlainRelay.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "RecordingTool.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestApplication.h"
#include "TunnelPort.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The permission bits; 0 when nothing is there.
int modeOf(const QString& path) {
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return int(status.st_mode & 07777);
}

// The stunnel4 processes of this user started with the configuration file.
QList<qint64> tunnelsWith(const QString& configuration) {
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || !StandinWorld::processRuns(pid))
            continue;
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() != QLatin1String("/usr/bin/stunnel4"))
            continue;
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().split('\0').contains(QFile::encodeName(configuration)))
            found << pid;
    }
    return found;
}

// The daemon program against the stand-in world: the account "alice" stored on the world's
// rsync daemon, its quota and listings answered by the world's account service.
class AccountEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        ASSERT_GT(world.sslPort(), 0);
        ASSERT_GT(world.httpsPort(), 0);
        putAlice({});
    }
    void putAlice(const QVariantMap& changes) {
        QVariantMap account = world.classicAccount("alice-secret");
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            account[it.key()] = it.value();
        world.putAccount("alice", account);
    }
    QString quotaServer() const { return QString("127.0.0.1:%1").arg(world.httpsPort()); }
    // A daily job of alice due a little while ago on a backup set of the files.
    NorvaneScheduleItem dueJob(const QStringList& backupSet, const QString& name = "set",
                               int secondsAgo = 30) {
        const QString setFile = world.path(name + ".plist");
        PropertyList::write(setFile, QVariantList(backupSet.cbegin(), backupSet.cend()));
        NorvaneScheduleItem job = scheduledJob(wholeSeconds(Clock::now().addSecs(-secondsAgo)), 2, setFile);
        job.setQuotaServerName(quotaServer());
        return job;
    }
    bool jobMovedOn(const NorvaneScheduleItem& job, int seconds) {
        return waitFor(
            [&] {
                const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
                return std::any_of(items.cbegin(), items.cend(), [&](const NorvaneScheduleItem& item) {
                    return item.processReferenceFile() == job.processReferenceFile() &&
                           item.scheduleTime() == job.scheduleTime().addDays(1);
                });
            },
            seconds);
    }
    void configure(const QVariantMap& values) const {
        const QString table = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
        QVariantMap stored = PropertyList::readDictionary(table);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            stored[it.key()] = it.value();
        PropertyList::write(table, stored);
    }
    // This computer backs up into the account's top folder.
    void singleComputer(const QString& user = QStringLiteral("alice")) const {
        const QString state = TSLocalizedString("MultiplePCStateFilePath");
        QDir().mkpath(QFileInfo(state).path());
        PropertyList::write(state, QVariantMap{{user, QVariantMap{{"EnableMultipleMacBackupKey", "2"}}}});
    }
    void switchSslOn() const {
        preferSsl();
        configure({{"DSSLPort", freeTunnelPort()}});
    }
    // The daemon's tunnel port as the daemon reads the table at its start: the test's own lookups
    // kept the table as it was when first read, before the port was set.
    quint16 configuredTunnelPort() const {
        return quint16(
            PropertyList::readDictionary(world.root().localizableTablePath()).value("DSSLPort").toUInt());
    }
    static void preferSsl() {
        const QString preferences = TSLocalizedString("DeamonPreferencePath");
        QDir().mkpath(QFileInfo(preferences).path());
        PropertyList::write(preferences, QVariantMap{{"SKeyL", true}});
    }

    // The daemon answers a D-Bus call while the test's loop runs.
    static bool answersShowProgress(QDBusConnection& connection) {
        QDBusPendingCallWatcher call(connection.asyncCall(QDBusMessage::createMethodCall(
            "org.norvane.Daemon", "/Daemon", "org.norvane.Daemon", "ShowProgress")));
        if (!waitFor([&] { return call.isFinished(); }, 60))
            return false;
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
        return !call.isError();
    }

    StandinWorld world;
};

TEST_F(AccountEndToEnd, AClassicBackupWithSslTravelsThroughBothTunnels) {
    putAlice({{"linkRateKBps", 4096}});
    singleComputer();
    switchSslOn();
    const QString big = world.path("home/alice/Set/big.bin");
    ASSERT_TRUE(writeRandomFile(big, 12 * 1024 * 1024));
    const QString small = world.makeFile("home/alice/Set/small.txt", "through the tunnel");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    const QString configuration = TSLocalizedString("SchedulerSTunnelConfName");
    const QString pidFile = TSLocalizedString("SchedulerSTunnelPIDName");
    // The tunnel makes its pid file as its umask allows; the daemon keeps it the user's alone.
    const mode_t umaskOfTheTest = umask(022);
    DaemonRun daemon(world);
    umask(umaskOfTheTest);

    EXPECT_TRUE(waitFor([&] { return !tunnelsWith(configuration).isEmpty(); }, 60))
        << "the client tunnel runs";
    EXPECT_TRUE(waitFor([&] { return modeOf(pidFile) == 0600; }, 15)) << std::oct << modeOf(pidFile);
    EXPECT_EQ(modeOf(QFileInfo(pidFile).path()), 0700);
    ASSERT_TRUE(jobMovedOn(job, 120)) << scheduleSessionText().toStdString();
    EXPECT_EQ(fileContents(world.stored("alice", small)), "through the tunnel");
    EXPECT_EQ(QFileInfo(world.stored("alice", big)).size(), 12 * 1024 * 1024);
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(world.storage() + "/stunnel/stunnel.log")
                    .contains("accepted connection"))
        << "the server tunnel carried the transfer";
    EXPECT_TRUE(waitFor([&] { return tunnelsWith(configuration).isEmpty(); }, 15))
        << "the run's end stops the client tunnel";
    EXPECT_FALSE(QFileInfo::exists(configuration)) << "the configuration is gone once the tunnel runs";
    EXPECT_TRUE(
        PropertyList::readDictionary(TSLocalizedString("DeamonPreferencePath")).value("SKeyL").toBool());
}

// The storage goes away in the middle of a backup with SSL on. The daemon has no one to ask
// whether the files may then go in clear: the run ends as a connection failure at the second
// failure through the tunnel, a desktop notice says why, nothing is sent without the tunnel, and
// SSL stays on for the next backups.
TEST_F(AccountEndToEnd, AnOutageWithSslOnEndsTheRunAndLeavesSslOn) {
    testApplication();
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakeNotificationService notifications(bus.address(), ServerKind::PlainTextOnly);
    ASSERT_TRUE(notifications.registered());
    singleComputer();
    switchSslOn();
    putAlice({{"fault", "rsync: failed to connect to 127.0.0.1: Connection refused (111)"}});
    const QString file = world.makeFile("home/alice/Set/kept.txt", "never in clear");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world, std::nullopt, bus.address());

    const QString reason = "Unable to continue backup operation. Reason: Connection Failed. The secure (SSL) "
                           "connection to the server failed, and the files are not sent without it. SSL "
                           "stays on; try later.";
    ASSERT_TRUE(jobMovedOn(job, 180)) << scheduleSessionText().toStdString();
    EXPECT_EQ(scheduleSessionText().count(reason), 1) << scheduleSessionText().toStdString();
    EXPECT_FALSE(scheduleSessionText().contains("Switching to alternate connection"));
    EXPECT_TRUE(waitFor(
        [&] {
            const QList<QDBusMessage> calls = notifications.server().calls("Notify");
            return std::any_of(calls.cbegin(), calls.cend(), [&](const QDBusMessage& call) {
                return call.arguments().value(4).toString().contains("The secure (SSL) connection");
            });
        },
        30))
        << "a desktop notice says why the run ended";
    EXPECT_TRUE(
        PropertyList::readDictionary(TSLocalizedString("DeamonPreferencePath")).value("SKeyL").toBool())
        << "SSL stays on";
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", file)));
    for (const QStringList& run : world.toolRuns())
        EXPECT_FALSE(run.contains("--port=" + TSLocalizedString("NonSSLPort")))
            << run.join(' ').toStdString();
}

// Another program listening on the tunnel's configured port before the run, a relay that would
// carry the run to the storage server in clear: the run goes through the daemon's own tunnel on
// a port of its own, and the relay hears nothing.
TEST_F(AccountEndToEnd, ARelayOnTheTunnelsPortHearsNothingAndTheRunGoesThroughTheDaemonsOwnTunnel) {
    singleComputer();
    switchSslOn();
    PlainRelay relay(quint16(world.port().toUShort()));
    ASSERT_TRUE(relay.listen(configuredTunnelPort()));
    const QString file = world.makeFile("home/alice/Set/private.txt", "only through the tunnel");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world);

    ASSERT_TRUE(jobMovedOn(job, 120)) << scheduleSessionText().toStdString();
    EXPECT_EQ(fileContents(world.stored("alice", file)), "only through the tunnel");
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(world.storage() + "/stunnel/stunnel.log")
                    .contains("accepted connection"))
        << "the server tunnel carried the transfer";
    EXPECT_EQ(relay.connections(), 0);
    EXPECT_EQ(relay.bytesHeard(), 0);
    EXPECT_TRUE(
        PropertyList::readDictionary(TSLocalizedString("DeamonPreferencePath")).value("SKeyL").toBool())
        << "SSL stays on";
}

// The ports the world's transfer tool was pointed at so far, by the account it ran for.
QMap<QString, QSet<quint16>> toolPortsByUser(const StandinWorld& world) {
    QMap<QString, QSet<quint16>> ports;
    for (const QStringList& run : world.toolRuns()) {
        quint16 port = 0;
        QString user;
        for (const QString& argument : run) {
            if (argument.startsWith("--port="))
                port = argument.mid(7).toUShort();
            for (const char* name : {"alice", "bob"})
                if (argument.startsWith(QLatin1String(name) + "@") && argument.contains("::"))
                    user = QLatin1String(name);
        }
        if (port > 0 && !user.isEmpty())
            ports[user].insert(port);
    }
    return ports;
}

// Two users of one machine, each with a data root and a daemon of his own, SSL on and the same
// tunnel port configured: the second user's daemon finds that port held by the first one's tunnel
// and takes a free one for a tunnel of its own; each user's transfers go only through his own.
TEST_F(AccountEndToEnd, TwoUsersDaemonsEachSendThroughTheirOwnTunnel) {
    putAlice({{"linkRateKBps", 64}});
    singleComputer();
    switchSslOn();
    ASSERT_TRUE(writeRandomFile(world.path("home/alice/Set/long.bin"), 16 * 1024 * 1024));
    ASSERT_TRUE(SchedulesArchive::write({dueJob({world.path("home/alice/Set")})}));
    const QString aliceTunnel = TSLocalizedString("SchedulerSTunnelConfName");
    const quint16 configuredPort = configuredTunnelPort();
    DaemonRun aliceDaemon(world);
    ASSERT_TRUE(waitFor([&] { return !transferProcessesOf(world).tools.isEmpty(); }, 90))
        << scheduleSessionText().toStdString();

    // Bob's root: the same machine and world, so the same table and tools, and data of his own.
    world.putAccount("bob", world.classicAccount("bob-secret"));
    TempRoot bobRoot;
    ASSERT_TRUE(QFile::remove(bobRoot.localizableTablePath()));
    ASSERT_TRUE(QFile::copy(world.root().localizableTablePath(), bobRoot.localizableTablePath()));
    for (const char* key : {"SchedulerExecuterPath", "ExecuterPathOrka"}) {
        const QString configured = TSLocalizedString(key);
        ASSERT_TRUE(QFile::link(StandinWorld::builtToolFolder() + "/" + QFileInfo(configured).fileName(),
                                configured));
    }
    singleComputer("bob");
    preferSsl();
    const QString bobSet = world.path("bob.plist");
    const QString bobFile = world.makeFile("home/bob/Set/b.txt", "bob's own");
    PropertyList::write(bobSet, QVariantList{world.path("home/bob/Set")});
    NorvaneScheduleItem bobJob = scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), 2, bobSet, "bob");
    bobJob.setQuotaServerName(quotaServer());
    ASSERT_TRUE(SchedulesArchive::write({bobJob}));
    const QString bobTunnel = TSLocalizedString("SchedulerSTunnelConfName");
    DaemonRun bobDaemon(world);
    const auto bobsSession = [&] {
        bobRoot.enter();
        const QString text = scheduleSessionText();
        world.root().enter();
        return text.toStdString();
    };
    world.root().enter();

    EXPECT_TRUE(waitFor([&] { return fileContents(world.stored("bob", bobFile)) == "bob's own"; }, 120))
        << bobsSession();
    const QList<qint64> aliceTunnels = tunnelsWith(aliceTunnel);
    ASSERT_EQ(aliceTunnels.size(), 1);
    ASSERT_FALSE(transferProcessesOf(world).tools.isEmpty()) << "alice's run still goes on";
    EXPECT_TRUE(LoopbackPort::isHeldOnlyBy(configuredPort, aliceTunnels.first()))
        << "the first tunnel had the configured port free";
    const QMap<QString, QSet<quint16>> ports = toolPortsByUser(world);
    EXPECT_EQ(ports.value("alice"), QSet<quint16>{configuredPort});
    // Each start of bob's tunnel takes a port that is free then; none is alice's or the clear one.
    const QSet<quint16> bobPorts = ports.value("bob");
    ASSERT_FALSE(bobPorts.isEmpty()) << bobsSession();
    EXPECT_FALSE(bobPorts.contains(configuredPort));
    EXPECT_FALSE(bobPorts.contains(quint16(world.port().toUShort()))) << "never in clear";
    EXPECT_TRUE(waitFor([&] { return tunnelsWith(bobTunnel).isEmpty(); }, 60))
        << "bob's run ends with his tunnel";
}

// The storage refuses the login and the account service, asked about the account, takes the
// daemon's requests and never answers: the daemon answers over D-Bus while a request hangs, and
// once the requests have timed out the run fails with the login failure's text.
TEST_F(AccountEndToEnd, AnAccountServiceThatNeverAnswersHoldsNeitherTheDaemonsBusNorItsRun) {
    testApplication();
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    HangingService service;
    ASSERT_GT(service.port(), 0);
    const QString hanging = QString("127.0.0.1:%1").arg(service.port());
    configure({{"AccountServiceHost", hanging}, {"AccountServiceTimeout", "5"}});
    putAlice({{"password", "changed-elsewhere"}});
    singleComputer();
    world.makeFile("home/alice/Set/a.txt", "never sent");
    NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    job.setQuotaServerName(hanging);
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world, std::nullopt, bus.address());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "hanging-service");

    ASSERT_TRUE(waitFor([&] { return service.waitingCallers() > 0; }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(answersShowProgress(connection));
    EXPECT_GT(service.waitingCallers(), 0) << "the answer came while the request hung";

    const QString failure =
        "Failed to login to 'alice' account. Possible reason: Ensure that you do not have "
        "an intermittent internet connection.";
    EXPECT_TRUE(waitFor([&] { return scheduleSessionText().contains(failure); }, 400))
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", world.path("home/alice/Set/a.txt"))));
    EXPECT_EQ(service.waitingCallers(), 0) << "every request was given up";
    QDBusConnection::disconnectFromBus("hanging-service");
}

// The run's mail report goes to an account service that takes each request and never answers
// (the requests before the run give up after their time-out): the run ends as it would, and the
// daemon answers D-Bus while the mail waits.
TEST_F(AccountEndToEnd, AMailReportThatIsNeverAnsweredHoldsNotTheDaemonsBus) {
    testApplication();
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    HangingService service;
    ASSERT_GT(service.port(), 0);
    configure({{"AccountServiceHost", QString("127.0.0.1:%1").arg(service.port())},
               {"AccountServiceTimeout", "60"}});
    singleComputer();
    const QString file = world.makeFile("home/alice/Set/a.txt", "sent before the mail");
    NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    job.setSendEmailNotification(true);
    job.setEmailids("alice@example.com");
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world, std::nullopt, bus.address());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "hanging-mail");

    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains("Successfully completed backup"); }, 400))
        << scheduleSessionText().toStdString();
    ASSERT_TRUE(waitFor([&] { return service.waitingCallers() > 0; }, 60))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(answersShowProgress(connection));
    EXPECT_GT(service.waitingCallers(), 0) << "the answer came while the mail hung";
    EXPECT_EQ(fileContents(world.stored("alice", file)), "sent before the mail");
    QDBusConnection::disconnectFromBus("hanging-mail");
}

// The transfer tool's login check never ends: the daemon answers D-Bus while it waits for it.
TEST_F(AccountEndToEnd, ALoginCheckThatNeverEndsHoldsNotTheDaemonsBus) {
    testApplication();
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QString tool = TSLocalizedString("SchedulerExecuterPath");
    const QString hanging = world.path("login-check.pid");
    QFile::remove(tool);
    ASSERT_TRUE(RecordingTool::write(tool, world.path("tool-calls.log"),
                                     "[ \"$1\" = -n ] && echo $$ > '" + hanging + "' && exec sleep 600\n" +
                                         "exec '" + StandinWorld::builtToolFolder() + "/" +
                                         QFileInfo(tool).fileName() + "' \"$@\"\n"));
    singleComputer();
    world.makeFile("home/alice/Set/a.txt", "never sent");
    ASSERT_TRUE(SchedulesArchive::write({dueJob({world.path("home/alice/Set")})}));
    DaemonRun daemon(world, std::nullopt, bus.address());
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "hanging-check");

    qint64 check = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            check = tessaryExtension::loadStringFromFile(hanging).trimmed().toLongLong();
            return check > 0;
        },
        120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(answersShowProgress(connection));
    EXPECT_TRUE(StandinWorld::processRuns(check)) << "the answer came while the check hung";
    QDBusConnection::disconnectFromBus("hanging-check");
}

TEST_F(AccountEndToEnd, ATunnelLeftByAnEndedDaemonIsStoppedAtTheNextStart) {
    const QString configuration = TSLocalizedString("SchedulerSTunnelConfName");
    const QString pidFile = TSLocalizedString("SchedulerSTunnelPIDName");
    QDir().mkpath(QFileInfo(configuration).path());
    const QString port = freeTunnelPort();
    writeText(configuration, QString("pid=%1\nforeground=yes\nclient=yes\n[Norvane]\naccept = 127.0.0.1:%2\n"
                                     "connect = 127.0.0.1:%3\n")
                                 .arg(pidFile)
                                 .arg(port)
                                 .arg(world.sslPort())
                                 .toUtf8());
    QProcess leftOver;
    leftOver.setStandardOutputFile(QProcess::nullDevice());
    leftOver.setStandardErrorFile(QProcess::nullDevice());
    leftOver.start("/usr/bin/stunnel4", {configuration});
    ASSERT_TRUE(leftOver.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10));

    DaemonRun daemon(world);
    EXPECT_TRUE(leftOver.waitForFinished(15000)) << "the daemon's start stops the tunnel its pid file names";
    // The daemon removes the file just after the tunnel's end, which a loaded machine may show first.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(pidFile); }, 15));
}

// A daemon killed in the middle of a run over SSL leaves no client tunnel holding its port and no
// transfer going on without it.
TEST_F(AccountEndToEnd, TheTunnelAndTheTransfersEndWithAKilledDaemon) {
    putAlice({{"linkRateKBps", 256}});
    singleComputer();
    switchSslOn();
    ASSERT_TRUE(writeRandomFile(world.path("home/alice/Set/big.bin"), 32 * 1024 * 1024));
    ASSERT_TRUE(SchedulesArchive::write({dueJob({world.path("home/alice/Set")})}));
    const QString configuration = TSLocalizedString("SchedulerSTunnelConfName");
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [&] { return !tunnelsWith(configuration).isEmpty() && !transferProcessesOf(world).tools.isEmpty(); },
        90))
        << scheduleSessionText().toStdString();

    daemon.killNow();
    EXPECT_TRUE(waitFor([&] { return tunnelsWith(configuration).isEmpty(); }, 2)) << "the tunnel goes on";
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 2)) << "the transfer goes on";
}

struct Refusal {
    const char* state;
    const char* sessionLine;
    bool jobsRemoved;
    friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.state; }
};

class RefusedAccount : public AccountEndToEnd, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAccount, IsRefusedWithItsMessageAndNothingIsSent) {
    putAlice({{"state", GetParam().state}});
    const QString file = world.makeFile("home/alice/Set/a.txt", "never sent");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world);

    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains(GetParam().sessionLine); }, 90))
        << scheduleSessionText().toStdString();
    if (GetParam().jobsRemoved)
        EXPECT_TRUE(waitFor([] { return SchedulesArchive::read().isEmpty(); }, 10));
    else
        EXPECT_TRUE(jobMovedOn(job, 10));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", file)));
    EXPECT_TRUE(transferProcessesOf(world).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    States, RefusedAccount,
    testing::Values(Refusal{"cancelled",
                            "Failed to login to 'alice' account. Reason: Your account has been cancelled",
                            true},
                    Refusal{"expired", "Reason: account 'alice' has expired.", true},
                    Refusal{"maintenance",
                            "Failed to login to 'alice' account. Reason: Your account is under maintenance",
                            false}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.state); });

// The stored server is no longer the account's: the failed login looks the servers up, the run
// uses the new one, and the account's next job starts on it without another lookup.
TEST_F(AccountEndToEnd, TheLookedUpServerServesThisRunAndTheNext) {
    putAlice({{"storageServer", "localhost"}});
    singleComputer();
    const QString first = world.makeFile("home/alice/One/a.txt", "first run");
    const QString second = world.makeFile("home/alice/Two/b.txt", "second run");
    NorvaneScheduleItem firstJob = dueJob({world.path("home/alice/One")}, "one", 40);
    NorvaneScheduleItem secondJob = dueJob({world.path("home/alice/Two")}, "two", 20);
    for (NorvaneScheduleItem* job : {&firstJob, &secondJob}) {
        job->setServerName("old-server.example");
        job->setUserAtServer("alice@old-server.example::tessary");
    }
    ASSERT_TRUE(SchedulesArchive::write({firstJob, secondJob}));
    // What the application keeps of the account's login.
    QString details = TSLocalizedString("LoginDetailsFilePath");
    details.replace(details.indexOf("%@"), 2, HostPaths::homeFolder()).replace("%@", "alice");
    QDir().mkpath(QFileInfo(details).path());
    PropertyList::write(details,
                        QVariantMap{{"NorvaneUsername", "alice"},
                                    {"NorvanePassword", tessaryExtension::encryptedString("alice-secret")},
                                    {"UserAtServer", "alice@old-server.example::tessary"},
                                    {"serverName", "old-server.example"}});
    DaemonRun daemon(world);

    ASSERT_TRUE(jobMovedOn(firstJob, 120)) << scheduleSessionText().toStdString();
    ASSERT_TRUE(jobMovedOn(secondJob, 120)) << scheduleSessionText().toStdString();
    EXPECT_EQ(fileContents(world.stored("alice", first)), "first run");
    EXPECT_EQ(fileContents(world.stored("alice", second)), "second run");
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        EXPECT_EQ(item.serverName(), "localhost");
        EXPECT_EQ(item.quotaServername(), quotaServer());
    }
    EXPECT_EQ(PropertyList::readDictionary(details).value("serverName"), "localhost");
}

TEST_F(AccountEndToEnd, ARunOverTheQuotaTheServiceReportsIsStoppedWithItsNotice) {
    putAlice({{"quotaBytes", 100 * 1048576}, {"quotaUsedBytes", 90 * 1048576}});
    const QString file = world.makeFile("home/alice/Set/a.txt", "does not fit");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world);

    ASSERT_TRUE(jobMovedOn(job, 90)) << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor(
        [] {
            return scheduleSessionText().contains(
                "You have exceeded the allocated quota limit. For further backups "
                "you have to upgrade your account.");
        },
        10))
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", file)));
    const QVariantMap quota =
        PropertyList::readDictionary(QString(TSLocalizedString("UserDetailsPath")).replace("%@", "alice"));
    EXPECT_DOUBLE_EQ(tessaryExtension::decryptedString(quota.value("USEDQUOTASIZE").toString()).toDouble(),
                     90);
    EXPECT_DOUBLE_EQ(tessaryExtension::decryptedString(quota.value("TOTALQUOTASIZE").toString()).toDouble(),
                     100);
}

// The run's record goes to the account's log folder of this computer, named from the computer's
// name.
TEST_F(AccountEndToEnd, TheRunsRecordReachesTheLogFolderOfThisComputer) {
    putAlice({{"kind", "orka"}});
    for (const char* key : {"OrkaUserDetails", "DefaultKeyPath"})
        QDir().mkpath(QFileInfo(TSLocalizedString(key).replace("%@", "alice")).path());
    PropertyList::write(TSLocalizedString("OrkaUserDetails").replace("%@", "alice"),
                        QVariantMap{{"UserName", "alice"}});
    PropertyList::write(TSLocalizedString("DefaultKeyPath").replace("%@", "alice"),
                        QVariantMap{{"alice", "DEFAULT"}});
    singleComputer();
    writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac #2\"\n");
    world.makeFile("home/alice/Set/a.txt", "recorded");
    const NorvaneScheduleItem job = dueJob({world.path("home/alice/Set")});
    ASSERT_TRUE(SchedulesArchive::write({job}));
    DaemonRun daemon(world);

    ASSERT_TRUE(jobMovedOn(job, 90)) << scheduleSessionText().toStdString();
    const QString folder = world.stored("alice", "backup_restore_logs_do_not_delete/OFFICEMAC2");
    const auto recordText = [&] {
        QString text;
        for (const QString& name : QDir(folder).entryList({"*.xml"}, QDir::Files))
            text += tessaryExtension::loadStringFromFile(folder + "/" + name);
        return text;
    };
    ASSERT_TRUE(waitFor([&] { return recordText().contains("<optype>Schedule Backup</optype>"); }, 30))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(recordText().contains("<uname>alice</uname>"));
    EXPECT_TRUE(recordText().contains("Computer Name : Office Mac #2"));
}

} // namespace
