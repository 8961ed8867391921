// The sync clean-up against the stand-in tool: the listing job compares account folders with
// local ones, and what it offers goes through the classic delete.
#include "ClassicDeleteJob.h"
#include "DaemonPreferences.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "SyncListingJob.h"
#include "TestApplication.h"
#include "TestChild.h"
#include "TestTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString kPassword = QStringLiteral("sync&secret");

template <typename Job, typename Result> Result waitForResult(Job& job) {
    std::optional<Result> result;
    QObject::connect(&job, &Job::finished, [&](const Result& r) { result = r; });
    job.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(120000)));
    return result.value_or(Result());
}

class SyncCleanupWorld : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        world.putAccount("ann", world.classicAccount(kPassword));
        local = QFileInfo(world.path("home/ann")).absoluteFilePath() + "/Docs";
        ASSERT_TRUE(QDir().mkpath(local));
    }

    SyncListingJob::Setup setup(bool ssl = false) const {
        SyncListingJob::Setup setup;
        setup.account.accountUser = "ann";
        setup.account.storageUser = "ann";
        setup.account.storagePassword = kPassword;
        setup.account.webDavServer = QString("127.0.0.1:%1").arg(world.httpsPort());
        setup.classicToolPath = world.tool("ExecuterPath");
        setup.storageServer = "127.0.0.1";
        setup.nonSslPort = world.port();
        setup.sslPort = QString::number(closedPort);
        setup.useSSL = ssl;
        setup.errorFile = world.path("user/ann/SyncErrors.txt");
        setup.outputFile = world.path("user/ann/SyncOutput.txt");
        QDir().mkpath(world.path("user/ann"));
        return setup;
    }

    SyncListingJob::Result list(const SyncListingJob::Setup& setup, const QString& folder) {
        SyncListingJob job(setup, {{folder, folder}});
        job.setPauses(10ms, 10ms);
        return waitForResult<SyncListingJob, SyncListingJob::Result>(job);
    }

    // Both on the account and here.
    void keep(const QString& path) {
        store(path);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("here");
    }

    void store(const QString& path) {
        const QString stored = world.stored("ann", path);
        QDir().mkpath(QFileInfo(stored).path());
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored");
    }

    StandinWorld world;
    QString local;
    // A port nothing listens on: the tunnel that is not there.
    quint16 closedPort = [] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }();
};

} // namespace

TEST_F(SyncCleanupWorld, ExactlyTheFilesMissingLocallyAreListedAndDeleted) {
    keep(local + "/kept.txt");
    keep(local + "/sub/inner.txt");
    const QStringList missing{local + "/my file.txt", local + QString::fromUtf8("/résumé.pdf"),
                              local + "/sub/gone.txt"};
    for (const QString& path : missing)
        store(path);
    const SyncListingJob::Result result = list(setup(), local);
    EXPECT_FALSE(result.cancelled);
    QStringList offered = result.paths;
    offered.sort();
    QStringList expected = missing;
    expected.sort();
    ASSERT_EQ(offered, expected) << result.sessionLines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(setup().outputFile));
    EXPECT_FALSE(QFileInfo::exists(setup().errorFile));

    ClassicDeleteJob deletion(setup().account, result.paths);
    const AccountChangeResult deleted = waitForResult<ClassicDeleteJob, AccountChangeResult>(deletion);
    EXPECT_FALSE(deleted.failed);
    for (const QString& path : missing)
        EXPECT_FALSE(QFileInfo::exists(world.stored("ann", path))) << path.toStdString();
    for (const QString& path : {local + "/kept.txt", local + "/sub/inner.txt"})
        EXPECT_TRUE(QFileInfo::exists(world.stored("ann", path))) << path.toStdString();
}

// The classic target names the storage user: an account whose name differs from it is listed.
TEST_F(SyncCleanupWorld, TheListingSignsInAsTheStorageUser) {
    store(local + "/old.txt");
    SyncListingJob::Setup differing = setup();
    differing.account.accountUser = "ann@example.com";
    EXPECT_EQ(list(differing, local).paths, QStringList{local + "/old.txt"});
    EXPECT_TRUE(world.toolRuns().last().contains("ann@127.0.0.1::tessary" + local + "/"));
}

// A disk that is not mounted leaves an empty folder where the table says it belongs.
TEST_F(SyncCleanupWorld, AFolderWhereNothingIsMountedOffersNothing) {
    const QString disk = QFileInfo(world.path("media/backup")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(disk + "/Photos"));
    store(disk + "/Photos/a.jpg");
    store(disk + "/Photos/b.jpg");
    world.makeFile("etc/fstab",
                   "UUID=1 / ext4 defaults 0 1\nUUID=2 " + disk.toUtf8() + " ext4 defaults 0 2\n");
    world.makeFile("proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    const qsizetype runsBefore = world.toolRuns().size();
    const SyncListingJob::Result result = list(setup(), disk + "/Photos");
    EXPECT_TRUE(result.paths.isEmpty()) << result.paths.join('\n').toStdString();
    EXPECT_EQ(world.toolRuns().size(), runsBefore);
    EXPECT_TRUE(result.sessionLines.join('\n').contains(disk))
        << result.sessionLines.join('\n').toStdString();

    world.makeFile("proc/self/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / " +
                                              disk.toUtf8() + " rw - ext4 /dev/sdb1 rw\n");
    EXPECT_EQ(list(setup(), disk + "/Photos").paths.size(), 2);
}

TEST_F(SyncCleanupWorld, AnUnreadableSubfolderOffersNoneOfItsEntries) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    keep(local + "/locked/a.txt");
    store(local + "/locked/b.txt");
    store(local + "/open.txt");
    ASSERT_TRUE(QFile::setPermissions(local + "/locked", QFileDevice::Permissions()));
    const SyncListingJob::Result result = list(setup(), local);
    QFile::setPermissions(local + "/locked",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result.paths, QStringList{local + "/open.txt"});
}

// An error the next attempt would meet again is not retried; a passing one is.
TEST_F(SyncCleanupWorld, OnlyPassingErrorsAreTriedAgain) {
    store(local + "/old.txt");
    const struct {
        const char* fault;
        int runs;
        QStringList offered;
    } cases[] = {
        {"rsync error: some files could not be transferred (code 23) at main.c(1518)", 1, {}},
        {"rsync error: error in socket IO (code 10) at clientserver.c(122)", 2, {local + "/old.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        QVariantMap account = world.classicAccount(kPassword);
        account.insert("fault", c.fault);
        account.insert("faultCount", 1);
        world.putAccount("ann", account);
        const qsizetype runsBefore = world.toolRuns().size();
        EXPECT_EQ(list(setup(), local).paths, c.offered);
        EXPECT_EQ(world.toolRuns().size() - runsBefore, c.runs);
    }
}

// The tunnel failed on every attempt: each retry goes through it again, nothing is asked for in
// clear, "SKeyL" stays on, and the listing ends with the alert that names the secure connection.
TEST_F(SyncCleanupWorld, AFailedTunnelKeepsSslOnAndEndsTheListingAsAConnectionFailure) {
    store(local + "/old.txt");
    const QString preferences = world.path("daemon-preferences.plist");
    ASSERT_TRUE(PropertyList::write(preferences, QVariantMap{{DaemonPreferences::kUseSSL, true}}));

    const SyncListingJob::Result result = list(setup(true), local);

    EXPECT_TRUE(result.paths.isEmpty());
    EXPECT_EQ(result.alert, SyncListingJob::kSecureConnectionAlert);
    EXPECT_TRUE(result.sessionLines.join('\n').contains("SSL stays on"));
    const QList<QStringList> runs = world.toolRuns();
    ASSERT_EQ(runs.size(), SyncListingJob::kClassicAttempts);
    for (const QStringList& run : runs) {
        EXPECT_TRUE(run.contains("ann@localhost::tessary" + local + "/")) << run.join(' ').toStdString();
        EXPECT_FALSE(run.contains("ann@127.0.0.1::tessary" + local + "/"));
    }
    EXPECT_EQ(PropertyList::readDictionary(preferences).value(DaemonPreferences::kUseSSL), QVariant(true));
}

// An Orka account's folder is searched and each hit tested here; a run told to try later is made
// again, and a third such answer ends with the alert.
TEST_F(SyncCleanupWorld, OrkaHitsMissingHereAreOfferedAndTryLaterIsRepeated) {
    world.putAccount("olga", world.orkaAccount(kPassword));
    const auto storeOrka = [&](const QString& path) {
        const QString stored = world.stored("olga", path);
        QDir().mkpath(QFileInfo(stored).path());
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    for (const QString& path : {local + "/kept.txt", local + "/gone.txt", local + "/sub/old.doc"})
        storeOrka(path);
    QFile kept(local + "/kept.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    SyncListingJob::Setup orka = setup();
    orka.account.isOrka = true;
    orka.account.accountUser = orka.account.storageUser = "olga";
    orka.account.tool = {
        world.tool("ExecuterPathOrka"), "olga", kPassword, "127.0.0.1", "--port=443", "--proxy=", false};
    const struct {
        const char* label;
        int tryLaterRuns;
        QStringList offered;
        QString alert;
    } cases[] = {
        {"answered", 0, {local + "/gone.txt", local + "/sub/old.doc"}, ""},
        {"try later once", 1, {local + "/gone.txt", local + "/sub/old.doc"}, ""},
        {"try later three times", 3, {}, SyncListingJob::kTryLaterAlert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QVariantMap account = world.orkaAccount(kPassword);
        if (c.tryLaterRuns > 0) {
            account.insert("fault", "failed to retrieve the information. try later");
            account.insert("faultCount", c.tryLaterRuns);
        }
        world.putAccount("olga", account);
        const qsizetype runsBefore = world.toolRuns().size();
        const SyncListingJob::Result result = list(orka, local);
        QStringList offered = result.paths;
        offered.sort();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(result.alert, c.alert);
        EXPECT_EQ(world.toolRuns().size() - runsBefore, qMin(c.tryLaterRuns + 1, SyncListingJob::kOrkaRuns));
    }
}

// A cancel stops the job's own tool and nothing else, and ends a pause between attempts at once.
TEST_F(SyncCleanupWorld, ACancelStopsOnlyItsOwnChildAndEndsThePause) {
    const QString slowTool = world.path("slow/norvane-transfer-tool");
    QDir().mkpath(QFileInfo(slowTool).path());
    {
        QFile script(slowTool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 60\n");
    }
    QFile::setPermissions(slowTool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TestChild other(slowTool, {});
    ASSERT_TRUE(other.started());
    SyncListingJob::Setup slow = setup();
    slow.classicToolPath = slowTool;

    QVariantMap failing = world.classicAccount(kPassword);
    failing.insert("fault", "rsync error: error in socket IO (code 10) at clientserver.c(122)");
    failing.insert("faultCount", 5);
    const struct {
        const char* label;
        SyncListingJob::Setup setup;
        QVariantMap account;
        bool afterFailedAttempt;
    } cases[] = {{"while the tool runs", slow, world.classicAccount(kPassword), false},
                 {"while it waits for the next attempt", setup(), failing, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        world.putAccount("ann", c.account);
        SyncListingJob job(c.setup, {{local, local}});
        job.setPauses(60s, 60s);
        std::optional<SyncListingJob::Result> result;
        QObject::connect(&job, &SyncListingJob::finished,
                         [&](const SyncListingJob::Result& r) { result = r; });
        job.start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QFileInfo::exists(c.setup.outputFile) &&
                       (!c.afterFailedAttempt || QFileInfo(c.setup.errorFile).size() > 0);
            },
            TestTime::scaled(60000)));
        job.cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(20000)));
        EXPECT_TRUE(result->cancelled);
        EXPECT_TRUE(result->paths.isEmpty());
        EXPECT_TRUE(other.isRunning());
    }
}

// The user cancels while the worker's answer is already on its way to the window's thread: the
// job still ends as cancelled, so nothing is offered to a user who asked for nothing.
TEST_F(SyncCleanupWorld, ACancelAfterTheListingsLastLookStillEndsAsCancelled) {
    store(local + "/old.txt");
    SyncListingJob job(setup(), {{local, local}});
    std::optional<SyncListingJob::Result> result;
    QObject::connect(&job, &SyncListingJob::finished, [&](const SyncListingJob::Result& r) { result = r; });
    job.start();
    // No event is handled here: the answer stays queued once the worker has sent it.
    QDeadlineTimer deadline(60s);
    while (!deadline.hasExpired() && (world.toolRuns().isEmpty() || QFileInfo::exists(setup().outputFile)))
        QThread::msleep(10);
    ASSERT_FALSE(deadline.hasExpired());
    QThread::msleep(500);
    job.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(20000)));
    EXPECT_TRUE(result->cancelled);
    EXPECT_TRUE(result->paths.isEmpty()) << result->paths.join('\n').toStdString();
}

// A folder the tool never manages to list fails the whole listing: the user is told the files
// could not be retrieved and nothing is offered, not even what another chosen folder would have,
// and no folder after it is asked for. A list with a folder missing, or a "match" after a failure,
// would be a failure passed off as a success.
TEST_F(SyncCleanupWorld, AFolderThatCannotBeListedOffersNothingAndSaysSo) {
    const QString other = QFileInfo(world.path("home/ann")).absoluteFilePath() + "/Other";
    ASSERT_TRUE(QDir().mkpath(other));
    store(local + "/gone.txt");
    store(other + "/gone too.txt");
    const struct {
        const char* label;
        QList<SyncPlanner::Folder> folders;
    } cases[] = {
        {"the only folder", {{local, local}}},
        {"the first of two", {{local, local}, {other, other}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every attempt fails with an error worth another attempt.
        QVariantMap failing = world.classicAccount(kPassword);
        failing.insert("fault", "rsync error: error in socket IO (code 10) at clientserver.c(122)");
        failing.insert("faultCount", SyncListingJob::kClassicAttempts);
        world.putAccount("ann", failing);
        const qsizetype runsBefore = world.toolRuns().size();
        SyncListingJob job(setup(), c.folders);
        job.setPauses(10ms, 10ms);
        const SyncListingJob::Result result = waitForResult<SyncListingJob, SyncListingJob::Result>(job);
        EXPECT_FALSE(result.cancelled);
        EXPECT_TRUE(result.paths.isEmpty()) << result.paths.join('\n').toStdString();
        EXPECT_EQ(result.alert, SyncListingJob::kRetrieveAlert);
        EXPECT_TRUE(result.sessionLines.join('\n').contains("Unable to compare '" + local + "'"))
            << result.sessionLines.join('\n').toStdString();
        EXPECT_EQ(world.toolRuns().size() - runsBefore, SyncListingJob::kClassicAttempts);
    }
}
