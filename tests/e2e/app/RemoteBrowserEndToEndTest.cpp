#include "ClearKeyFile.h"
#include "RemoteFolderSizeJob.h"
#include "RemoteListingJob.h"
#include "SnapshotSwitchJob.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TestApplication.h"
#include "TestCertificates.h"
#include "TestTime.h"
#include "TraceCapture.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Holds characters with a meaning of their own in a URL (&, +, #, %), so a request that puts it in
// unescaped sends a different password and is noticed.
const QString kPassword = QStringLiteral("p&+#%w");

// What both accounts store; the names the browser never shows come last.
const QList<QPair<QString, QByteArray>> kStored{
    {"Documents/report.txt", "first"},
    {"OFFICE_MAC/x.txt", "x"},
    {"a+b&c*.txt", "a"},
    {QString::fromUtf8("é 中.txt"), "e"},
    {"100%/in.txt", "p"},
    {"x#y/in.txt", "h"},
    {"A&B/in.txt", "ab"},
    {"Big/b.bin", QByteArray(2 * 1024 * 1024, 'b')},
    {".hidden.txt", "h"},
    {"Documents.idxlist", "i"},
    {"backup_restore_logs_do_not_delete/log.txt", "l"},
    {"filelist_final.ldb", "f"},
    {"filelist.ldb", "f"},
};

// The first path component of the first eight entries of kStored, so the two lists must be changed
// together. ".hidden.txt" is left out because only the cases that show hidden names add it.
const QStringList kShownAtTheRoot{"Documents", "OFFICE_MAC", "a+b&c*.txt", QString::fromUtf8("é 中.txt"),
                                  "100%",      "x#y",        "A&B",        "Big"};

// Drops order and duplicates, so a caller that cares about either has to check it separately.
std::set<QString> asSet(const QStringList& names) {
    return {names.cbegin(), names.cend()};
}

// GoogleTest builds a new fixture for each test, so an account that one test alters, such as by a
// staged reply or the maintenance state, does not reach the next.
class RemoteBrowserWorld : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        QVariantMap classic = world.classicAccount(kPassword);
        // The root listings expect the snapshot folder, so the classic account starts with
        // snapshots on; the silent disable test later turns them off.
        classic.insert("snapshotsEnabled", true);
        world.putAccount("ann", classic);
        world.putAccount("olga", world.orkaAccount(kPassword));
        // Both accounts get identical files, which lets one list of expected names serve both
        // kinds.
        for (const char* user : {"ann", "olga"})
            for (const auto& [path, bytes] : kStored)
                writeText(world.stored(user, path), bytes);
        // The snapshot must come before the overwrite below: it keeps "first" (5 bytes) while the
        // live report becomes 26 bytes long, and the sizes tell the two apart. The 3 returns in
        // the folder name "BackUp_nightly.3_ann".
        ASSERT_TRUE(world.takeSnapshot("ann", 3));
        writeText(world.stored("ann", "Documents/report.txt"), "changed after the snapshot");
    }

    RemoteAccount classic(const QString& server = QString()) const {
        RemoteAccount account;
        account.accountUser = "ann";
        account.storageUser = "ann";
        account.storagePassword = kPassword;
        account.quotaServer = server.isEmpty() ? QString("127.0.0.1:%1").arg(world.httpsPort()) : server;
        account.webDavServer = account.quotaServer;
        return account;
    }

    // The tool's settings are filled by position, so this list has to follow the order in which
    // that type declares its members.
    RemoteAccount orka() const {
        RemoteAccount account;
        account.isOrka = true;
        account.accountUser = "olga";
        account.storageUser = "olga";
        account.storagePassword = kPassword;
        account.tool = {
            world.tool("ExecuterPathOrka"), "olga", kPassword, "127.0.0.1", "--port=443", "--proxy=", false};
        return account;
    }

    // Runs one listing to its end and returns its result. The wait fails the test after the scaled
    // two minutes but does not stop it, so callers still get a value to compare.
    static RemoteListingJob::Result list(const RemoteAccount& account, const QString& path) {
        RemoteListingJob job(account, path);
        QList<RemoteListingJob::Result> results;
        QObject::connect(&job, &RemoteListingJob::finished,
                         [&results](const RemoteListingJob::Result& result) { results << result; });
        job.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(120000)))
            << path.toStdString();
        // Unlike at(0), value(0) gives a default-constructed result when the list is empty, so a
        // timeout ends as a failed expectation and not as an access outside the list.
        return results.value(0);
    }

    // Gives an empty string when the file cannot be opened. A check that some text is absent
    // therefore needs another beside it that some text is present.
    static QString interactiveTrace() {
        QFile file(TSLocalizedString("InteractiveTraceFilePath"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    StandinWorld world;
};

// Lists the root of each account kind with hidden names off and on. The Orka cases expect no
// snapshot folder, since only the classic account had a snapshot taken.
TEST_F(RemoteBrowserWorld, ListingsOfBothAccountKindsEqualTheStorage) {
    struct Case {
        const char* label;
        bool orka;
        bool showHidden;
        QString path;
        QStringList names;
    };
    const QString snapshot = "BackUp_nightly.3_ann";
    const QList<Case> cases{
        {"classic root", false, false, "/", kShownAtTheRoot + QStringList{snapshot}},
        {"classic root with hidden names", false, true, "/",
         kShownAtTheRoot + QStringList{snapshot, ".hidden.txt"}},
        {"Orka root", true, false, "/", kShownAtTheRoot},
        {"Orka root with hidden names", true, true, "/", kShownAtTheRoot + QStringList{".hidden.txt"}},
    };
    for (const Case& c : cases) {
        RemoteAccount account = c.orka ? orka() : classic();
        account.showHiddenFiles = c.showHidden;
        const RemoteListingJob::Result result = list(account, c.path);
        EXPECT_EQ(result.outcome, RemoteListingJob::Outcome::Listed) << c.label;
        const QStringList names = result.names;
        EXPECT_EQ(asSet(names), asSet(c.names)) << c.label << ": " << names.join(", ").toStdString();
        // The sets hide a name listed twice; the count reveals it.
        EXPECT_EQ(names.size(), c.names.size()) << c.label;
        if (!c.orka) {
            // Stops the test here when fewer than two names came back, because the checks below
            // index the first two.
            ASSERT_GE(names.size(), 2);
            EXPECT_EQ(names.at(0), snapshot) << "snapshot folders first";
            EXPECT_EQ(names.at(1), "OFFICE_MAC") << "then the computers' folders";
        }
        EXPECT_TRUE(TSUtility::isRemoteDirectory("/A&B")) << c.label;
    }
}

// Each folder name holds a character that changes a path if it goes out unescaped: "/x#y" would
// ask for "/x", with "y" taken as the URL's fragment. The exact comparison also fails if the
// folder lists itself among its files.
TEST_F(RemoteBrowserWorld, FoldersWithAwkwardNamesAndSnapshotsListTheirOwnFiles) {
    for (const bool orkaAccount : {false, true}) {
        for (const QString folder : {"/A&B", "/100%", "/x#y", "/Documents"}) {
            const RemoteListingJob::Result result = list(orkaAccount ? orka() : classic(), folder);
            EXPECT_EQ(result.outcome, RemoteListingJob::Outcome::Listed);
            const QStringList expected{folder == "/Documents" ? "report.txt" : "in.txt"};
            EXPECT_EQ(result.names, expected) << folder.toStdString() << (orkaAccount ? " Orka" : "");
        }
    }
    // The same folder is listed twice, once live and once below the snapshot's name, so that only
    // the file size can tell which copy was reached.
    const RemoteListingJob::Result live = list(classic(), "/Documents");
    const RemoteListingJob::Result old = list(classic(), "/BackUp_nightly.3_ann/Documents");
    ASSERT_EQ(old.rows.size(), 1);
    // "first" has 5 bytes; the text written after the snapshot has 26.
    EXPECT_EQ(old.rows.at(0)->fileSize(), "5") << "the snapshot's bytes";
    ASSERT_EQ(live.rows.size(), 1);
    EXPECT_EQ(live.rows.at(0)->fileSize(), "26");
}

// A private-key account's listing hands the tool the stored key in a file that is gone once the
// listing has ended; a wrong stored key is the key failure.
TEST_F(RemoteBrowserWorld, APrivateKeyAccountListsWithTheStoredKeyAndLeavesNoKeyFile) {
    QVariantMap entry = world.orkaAccount(kPassword);
    entry.insert("privateKey", "my key");
    world.putAccount("olga", entry);
    const QString stored = ClearKeyFile::storedKeyPath("olga");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
    RemoteAccount account = orka();
    account.tool.privateKey = true;
    struct Case {
        const char* key;
        RemoteListingJob::Outcome outcome;
    };
    // The right key goes first, then the same file is overwritten with the wrong one, so both
    // outcomes come from the same account and path.
    for (const Case& c : {Case{"my key", RemoteListingJob::Outcome::Listed},
                          Case{"not my key", RemoteListingJob::Outcome::KeyFailure}}) {
        // The key is stored encrypted, while the tool needs it in the clear; this is why a listing
        // has to write a second, short-lived file.
        ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString(c.key), stored));
        const RemoteListingJob::Result result = list(account, "/A&B");
        EXPECT_EQ(result.outcome, c.outcome) << c.key << ": " << result.error.toStdString();
        // Hidden files are included so that a leftover with a leading dot is found too. After
        // success and after failure alike, the stored key must be the folder's only file.
        EXPECT_EQ(QDir(QFileInfo(stored).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(stored).fileName()})
            << c.key;
    }
    // Looks at the arguments of the last run only, which is enough to show that the key was handed
    // over as an option naming a file.
    const QList<QStringList> runs = world.toolRuns();
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_TRUE(std::any_of(runs.last().cbegin(), runs.last().cend(),
                            [](const QString& argument) { return argument.startsWith("--pvt-key="); }));
}

TEST_F(RemoteBrowserWorld, AServerTheConfiguredAuthorityDidNotSignIsATransportFailure) {
    const QString folder = world.path("rogue");
    QDir().mkpath(folder);
    TestCertificates certificates(folder);
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    QFile certificate(certificates.rogueCertificatePath());
    QFile key(certificates.rogueKeyPath());
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
    // QSslKey has to be told the algorithm; with another one than the key's own it would be null
    // and the server could not complete a handshake.
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    QSslServer server;
    server.setSslConfiguration(configuration);
    // With no port given the system picks a free one, which serverPort() reports below. The server
    // lives in this process and answers while list() runs the event loop.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const RemoteListingJob::Result result =
        list(classic(QString("localhost:%1").arg(server.serverPort())), "/");
    EXPECT_EQ(result.outcome, RemoteListingJob::Outcome::TransportFailure);
    // A failed connection must not pass on names or rows that could be taken for an empty or
    // partial folder.
    EXPECT_TRUE(result.names.isEmpty() && result.rows.isEmpty());
    EXPECT_EQ(RemoteListingJob::kRetrieveFailure, "Unable to retrieve files.Try again.");
}

// Each case stages raw bytes as the server's listing reply. The outcome has to stay Listed even
// when not one record can be used.
TEST_F(RemoteBrowserWorld, HostileRepliesAreSkippedWithATraceAndNeverCrash) {
    // A well-formed record, put behind the damaged ones to show that reading goes on after them.
    const QByteArray good = "//Good|4096|2012-01-05 10:00:00|40755||";
    struct Case {
        const char* label;
        QByteArray reply;
        QStringList names;
        bool traced;
    };
    // The name with a NUL needs its length of 19 spelled out, or QByteArray would stop after
    // "//nu". The 20 and 21 character cases differ by one letter and mark the limit: the shorter
    // reply yields nothing, the longer yields "abcd". The byte 0x8e is no valid UTF-8 but is "é"
    // in Mac Roman, hence the expected "café".
    const QList<Case> cases{
        {"bad names",
         "//|1|d|100644||//.|1|d|40755||//..|1|d|40755||//a/b|1|d|100644||" +
             QByteArray("//nu\0l|1|d|100644||", 19) + good,
         {"Good"},
         true},
        {"records cut short", good + "//Cut|4||//Cut2|", {"Good"}, false},
        {"20 characters", "//abc|1|2|100644||||", {}, false},
        {"21 characters", "//abcd|1|2|100644||||", {"abcd"}, false},
        {"invalid UTF-8", "//caf\x8e|1|2012-01-05 10:00:00|100644||", {QString::fromUtf8("café")}, false},
        {"10 MB of garbage", QByteArray(10 * 1024 * 1024, 'g') + "||" + good, {"Good"}, false},
    };
    for (const Case& c : cases) {
        const QString staged = world.makeFile("staged.bin", c.reply);
        QVariantMap entry = world.classicAccount(kPassword);
        entry.insert("nextListingReplyFile", staged);
        world.putAccount("ann", entry);
        const RemoteListingJob::Result result = list(classic(), "/");
        EXPECT_EQ(result.outcome, RemoteListingJob::Outcome::Listed) << c.label;
        EXPECT_EQ(result.names, c.names) << c.label;
    }
    // Read once after the loop. The skipped names are expected in quotes, which makes the empty
    // one visible, and the NUL as a backslash and a zero.
    const QString trace = interactiveTrace();
    for (const char* name : {"\"\"", "\".\"", "\"..\"", "\"a/b\"", "\"nu\\0l\""})
        EXPECT_TRUE(trace.contains(QString("was skipped: ") + name)) << name;
}

TEST_F(RemoteBrowserWorld, ACancelledListingFinishesOnceWithoutEntries) {
    // Listens but never answers, so the TLS handshake cannot finish and the job is still under way
    // when it is cancelled.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    RemoteListingJob job(classic(QString("127.0.0.1:%1").arg(silent.serverPort())), "/");
    QList<RemoteListingJob::Result> results;
    QObject::connect(&job, &RemoteListingJob::finished,
                     [&results](const RemoteListingJob::Result& result) { results << result; });
    job.start();
    // Cancelling before the connection exists would test a different moment, so the test waits
    // until the job has reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, TestTime::scaled(30000)));
    job.cancel();
    // A second cancel must neither crash nor produce another result.
    job.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(30000)));
    // Leaves time for a surplus finished signal to arrive; counting at once could miss it.
    QTest::qWait(300);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).outcome, RemoteListingJob::Outcome::Cancelled);
    EXPECT_TRUE(results.at(0).names.isEmpty() && results.at(0).rows.isEmpty());
    EXPECT_FALSE(job.isRunning());
}

TEST_F(RemoteBrowserWorld, SnapshotRepliesSetTheSettingAsTheServerSays) {
    const QString defaults = world.path("defaults/UserDefaults.plist");
    QDir().mkpath(QFileInfo(defaults).path());
    struct Case {
        const char* reply;
        SnapshotSwitchJob::Outcome outcome;
        bool shown;
        QString alert;
    };
    // Only the two replies made of N leave the setting off, and only the longer one brings an
    // alert. An empty reply counts as success just as "OK" does.
    const QList<Case> cases{
        {"N", SnapshotSwitchJob::Outcome::NotConfigured, false, QString()},
        {"NNNNNN", SnapshotSwitchJob::Outcome::Refused, false, SnapshotSwitchJob::kRefusedAlert},
        {"OK", SnapshotSwitchJob::Outcome::Switched, true, QString()},
        {"", SnapshotSwitchJob::Outcome::Switched, true, QString()},
    };
    TraceCapture capture;
    for (const Case& c : cases) {
        QVariantMap entry = world.classicAccount(kPassword);
        entry.insert("snapshotReply", c.reply);
        world.putAccount("ann", entry);
        // Each case starts from off. Otherwise the empty reply would find the setting already on
        // from the "OK" case and pass without the job doing anything.
        UserDefaults(defaults).setObject(false, UserDefaults::kShowSnapshots);
        SnapshotSwitchJob job(classic(), defaults);
        QList<SnapshotSwitchJob::Result> results;
        QObject::connect(&job, &SnapshotSwitchJob::finished,
                         [&results](const SnapshotSwitchJob::Result& result) { results << result; });
        job.start(SnapshotSwitchJob::Sender::Toolbar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(60000))) << c.reply;
        EXPECT_EQ(results.at(0).outcome, c.outcome) << c.reply;
        EXPECT_EQ(results.at(0).snapshotsShown, c.shown) << c.reply;
        EXPECT_EQ(results.at(0).alert, c.alert) << c.reply;
        // Reads the setting through a new object on the same path, so the stored value is checked
        // beside the job's own report.
        EXPECT_EQ(UserDefaults(defaults).objectForKey(UserDefaults::kShowSnapshots).toBool(), c.shown)
            << c.reply;
    }
    // No answer: the setting goes back to what it was before the click.
    QTcpServer closed;
    // Listening and closing again yields a port number that nobody answers on, so the connection
    // is refused quickly instead of running into a timeout.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QString("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    UserDefaults(defaults).setObject(false, UserDefaults::kShowSnapshots);
    SnapshotSwitchJob failing(classic(nowhere), defaults);
    QList<SnapshotSwitchJob::Result> failures;
    QObject::connect(&failing, &SnapshotSwitchJob::finished,
                     [&failures](const SnapshotSwitchJob::Result& result) { failures << result; });
    failing.start(SnapshotSwitchJob::Sender::Toolbar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, TestTime::scaled(60000)));
    EXPECT_EQ(failures.at(0).outcome, SnapshotSwitchJob::Outcome::TransportFailure);
    EXPECT_EQ(failures.at(0).alert, SnapshotSwitchJob::kTransportAlert);
    EXPECT_FALSE(UserDefaults(defaults).objectForKey(UserDefaults::kShowSnapshots).toBool());

    // The stand-in switched the account only when it was asked with the password intact.
    const RemoteListingJob::Result root = list(classic(), "/");
    EXPECT_TRUE(root.names.contains("BackUp_nightly.3_ann"));
    const QString trace = interactiveTrace() + capture.lines().join('\n');
    // Shows that the trace was really read; with an empty trace the absence checks below would
    // pass for nothing. The password is looked for both as typed and percent-encoded, where & is
    // %26, + is %2B, # is %23 and % is %25.
    EXPECT_TRUE(trace.contains("Snapshot urlString  is ("));
    for (const char* secret : {"p&+#%w", "p%26%2B%23%25w", "PASSWORD"})
        EXPECT_FALSE(trace.contains(secret)) << secret;
}

TEST_F(RemoteBrowserWorld, TheSilentDisableSwitchesSnapshotsOffOnTheServerAndInTheSetting) {
    const QString defaults = world.path("defaults/UserDefaults.plist");
    QDir().mkpath(QFileInfo(defaults).path());
    // The setting starts on, matching the server, so that both have something to be switched off.
    UserDefaults(defaults).setObject(true, UserDefaults::kShowSnapshots);
    // Proves the snapshot folder is visible beforehand; its absence at the end can then be put
    // down to the job.
    ASSERT_TRUE(list(classic(), "/").names.contains("BackUp_nightly.3_ann"));
    SnapshotSwitchJob job(classic(), defaults);
    QList<SnapshotSwitchJob::Result> results;
    QObject::connect(&job, &SnapshotSwitchJob::finished,
                     [&results](const SnapshotSwitchJob::Result& result) { results << result; });
    job.startSilentDisable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(60000)));
    EXPECT_EQ(results.at(0).outcome, SnapshotSwitchJob::Outcome::Switched);
    // This switch runs without a click, so even its result carries no text to show.
    EXPECT_TRUE(results.at(0).alert.isEmpty());
    EXPECT_FALSE(UserDefaults(defaults).objectForKey(UserDefaults::kShowSnapshots).toBool());
    EXPECT_FALSE(list(classic(), "/").names.contains("BackUp_nightly.3_ann"));
    EXPECT_TRUE(interactiveTrace().contains("disabled 'Snapshots'"));
}

TEST_F(RemoteBrowserWorld, FolderSizesComeFromTheServerWithThePartsAlertTexts) {
    struct Case {
        const char* label;
        bool orka;
        QString path;
        QString alert;
    };
    // "/Big" holds 2 * 1024 * 1024 bytes and gives 2 MB, while folders with a file of 1, 2 or 5
    // bytes give 1 KB and not 0. The Orka text adds the number of files.
    const QList<Case> cases{
        {"classic", false, "/Big", "Size of folder '/Big'  is 2 MB."},
        {"classic snapshot", false, "/BackUp_nightly.3_ann/Documents",
         "Size of folder '/BackUp_nightly.3_ann/Documents'  is 1 KB."},
        {"classic awkward name", false, "/A&B", "Size of folder '/A&B'  is 1 KB."},
        {"classic percent", false, "/100%", "Size of folder '/100'  is 1 KB."},
        {"classic missing", false, "/Missing", RemoteFolderSizeJob::kFailureAlert},
        {"Orka", true, "/Big", "Size of folder '/Big'  is 2 MB\nContains: 1 files"},
        {"Orka missing", true, "/Missing", RemoteFolderSizeJob::kFailureAlert},
    };
    for (const Case& c : cases) {
        RemoteFolderSizeJob job(c.orka ? orka() : classic(), {c.path, true, true});
        QList<RemoteFolderSizeJob::Result> results;
        QObject::connect(&job, &RemoteFolderSizeJob::finished,
                         [&results](const RemoteFolderSizeJob::Result& result) { results << result; });
        job.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(60000))) << c.label;
        EXPECT_EQ(results.at(0).alert, c.alert) << c.label;
    }
    // The account goes into maintenance only after the loop, since the Orka cases above need it
    // working.
    QVariantMap maintenance = world.orkaAccount(kPassword);
    maintenance.insert("state", "maintenance");
    world.putAccount("olga", maintenance);
    RemoteFolderSizeJob job(orka(), {"/Big", true, true});
    QList<RemoteFolderSizeJob::Result> results;
    QObject::connect(&job, &RemoteFolderSizeJob::finished,
                     [&results](const RemoteFolderSizeJob::Result& result) { results << result; });
    job.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(60000)));
    // A negative count cannot be a real size, so it can mark maintenance apart from any measured
    // folder.
    EXPECT_EQ(results.at(0).kilobytes, -2);
    EXPECT_EQ(results.at(0).alert, RemoteFolderSizeJob::kMaintenanceAlert);
}

} // namespace
