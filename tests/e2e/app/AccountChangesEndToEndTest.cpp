#include "ClassicDeleteJob.h"
#include "MoveBackJob.h"
#include "OrkaDeleteJob.h"
#include "RenameJob.h"
#include "StandinWorld.h"
#include "TestApplication.h"
#include "TestChild.h"
#include "TestTime.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The characters &, +, # and % have a meaning in a URL query, so a password sent there without
// escaping would reach the service cut or changed.
const QString kPassword = QStringLiteral("p&+#%w");

// A file that cannot be opened gives the same empty bytes as an empty file, so callers compare
// with content that is not empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the job and waits for its one result.
AccountChangeResult finish(AccountChangeJob& job, const std::function<void()>& afterStart = {}) {
    // Stays empty until the signal arrives, which lets the wait below tell "no result yet" from a
    // result whose fields are all defaults.
    std::optional<AccountChangeResult> result;
    int results = 0;
    // Connected before start(), so a job that finishes inside start() is still counted.
    QObject::connect(&job, &AccountChangeJob::finished, [&](const AccountChangeResult& r) {
        result = r;
        ++results;
    });
    job.start();
    // Runs once the job has started and the result is already being listened for, so the callback
    // may itself run the event loop or cancel the job.
    if (afterStart)
        afterStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(120000)));
    // Keeps the event loop running a little longer so that a second finished signal would be
    // counted; without it the check for exactly one result could pass too early. It also gives the
    // job time for work it does after emitting the result.
    QTest::qWait(50);
    EXPECT_EQ(results, 1);
    // After a timeout the caller gets a default result: the failed expectation above does not end
    // the test, and the caller's own checks still run.
    return result.value_or(AccountChangeResult());
}

// Googletest builds a new fixture object for each test, so every test starts with its own world
// and the two accounts from SetUp(). Items and account changes made by one test are not carried to
// the next through it.
class AccountChangesWorld : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        // A test that needs other account settings calls putAccount() again with the same user
        // name before it creates the job concerned.
        world.putAccount("ann", world.classicAccount(kPassword));
        world.putAccount("olga", world.orkaAccount(kPassword));
    }

    RemoteAccount classic(const QString& password = kPassword) const {
        RemoteAccount account;
        account.accountUser = "ann";
        account.storageUser = "ann";
        account.storagePassword = password;
        account.quotaServer = QString("127.0.0.1:%1").arg(world.httpsPort());
        account.webDavServer = account.quotaServer;
        return account;
    }

    // An empty toolPath selects the world's configured Orka tool; a test passes its own path to
    // put another program in its place.
    RemoteAccount orka(const QString& toolPath = QString()) const {
        RemoteAccount account;
        account.isOrka = true;
        account.accountUser = "olga";
        account.storageUser = "olga";
        account.storagePassword = kPassword;
        // These values are matched to the tool's fields by position, so their order must follow
        // the declaration of that type. The user and password repeat the storage ones set above
        // and must stay equal to them.
        account.tool = {toolPath.isEmpty() ? world.tool("ExecuterPathOrka") : toolPath,
                        "olga",
                        kPassword,
                        "127.0.0.1",
                        "--port=443",
                        "--proxy=",
                        false};
        return account;
    }

    // Creates the missing parent folders first, because opening a file for writing does not. The
    // QFile closes on return, so the bytes are on disk before a job looks for them.
    QString store(const QString& user, const QString& path, const QByteArray& bytes = "data") {
        const QString stored = world.stored(user, path);
        QDir().mkpath(QFileInfo(stored).path());
        QFile file(stored);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return stored;
    }

    // The path must begin with a slash, since none is added: user "olga" and "/k.txt" give
    // "/trash/olga/k.txt" under the storage folder.
    QString trashed(const QString& user, const QString& path) const {
        return world.storage() + "/trash/" + user + path;
    }

    // Handed to the Orka jobs as their working folder; the tests look here for the list and output
    // files that a job must have removed by the end.
    QString userFolder() const { return world.path("user/olga"); }

    StandinWorld world;
};

} // namespace

// Names the service's query would cut or read as another parameter reach it whole; a name the
// guard refuses is never sent, and the database learns only what the service deleted.
TEST_F(AccountChangesWorld, AClassicDeleteRemovesExactlyTheChosenItems) {
    // Each name would go wrong in its own way if sent raw: "/g#h" would end at the # and become
    // "/g", and "/c&d" would become "/c" followed by a parameter "d". That is why "/g" is stored
    // as well and must survive.
    const QStringList gone{"/a+b", "/c&d", "/g#h", "/100%", QString::fromUtf8("/é")};
    for (const QString& path : gone + QStringList{"/e;f", "/Documents/keep.txt", "/g"})
        store("ann", path);
    // "/e;f" is asked for but is not in the expected list: it must stay in the storage, and
    // leaving it out must not make the run a failure.
    ClassicDeleteJob job(classic(), gone + QStringList{"/e;f"});
    // Only "/a+b" is both deleted and given a size, so the total must be 3 * 1024 * 1024 = 3145728
    // bytes. The 7 for "/Documents", which is not requested, must not be added, and deleted items
    // without a size add nothing.
    job.setSizes({{"/a+b", 3 * 1024 * 1024}, {"/Documents", 7}});
    const AccountChangeResult result = finish(job);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.deleted, gone);
    EXPECT_EQ(result.deletedBytes, 3 * 1024 * 1024);
    for (const QString& path : gone)
        EXPECT_FALSE(QFileInfo::exists(world.stored("ann", path))) << path.toStdString();
    for (const char* path : {"/e;f", "/Documents/keep.txt", "/g"})
        EXPECT_TRUE(QFileInfo::exists(world.stored("ann", path))) << path;
}

TEST_F(AccountChangesWorld, APasswordShapedLikeAPathDeletesNothingExtraAndIsNeverTraced) {
    // Put into a query unescaped, this would end the password parameter and add "/Documents" as
    // one more path to delete.
    const QString password = "&path1=/Documents";
    // The account gets this same password, so the delete is accepted and the test shows what an
    // accepted request removes.
    world.putAccount("ann", world.classicAccount(password));
    store("ann", "/Documents/keep.txt");
    store("ann", "/old.txt");
    // Created before the job so that lines traced while the job is being built are captured too.
    TraceCapture trace;
    ClassicDeleteJob job(classic(password), {"/old.txt"});
    const AccountChangeResult result = finish(job);
    EXPECT_EQ(result.deleted, QStringList{"/old.txt"});
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", "/Documents/keep.txt")));
    const QString traced = trace.lines().join('\n');
    EXPECT_FALSE(traced.contains("path1=")) << traced.toStdString();
}

// A wrong password gets "Invalid account." and no "unlink" line: nothing is taken as deleted.
TEST_F(AccountChangesWorld, ARefusedClassicDeleteReportsNothingDeleted) {
    store("ann", "/old.txt");
    ClassicDeleteJob job(classic("not the password"), {"/old.txt"});
    const AccountChangeResult result = finish(job);
    EXPECT_TRUE(result.deleted.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(world.stored("ann", "/old.txt")));
}

// The chain sends one request at a time; a cancel after the first answer reports exactly what
// that answer deleted, and the storage agrees.
TEST_F(AccountChangesWorld, ACancelledClassicChainReportsOnlyWhatWasDeleted) {
    QStringList paths;
    for (int i = 0; i < 60; ++i) {
        paths << QString("/many/f%1.txt").arg(i);
        store("ann", paths.last());
    }
    ClassicDeleteJob job(classic(), paths);
    // Cancels from inside the progress signal, before the job has gone on to report a second
    // answer.
    QObject::connect(&job, &ClassicDeleteJob::progress, &job, [&job](int done) {
        if (done == 1)
            job.cancel();
    });
    const AccountChangeResult result = finish(job);
    EXPECT_TRUE(result.cancelled);
    // The 60 paths are split into requests of 25, 25 and 10, and all three URLs are listed even
    // though the chain stops early. The first request covers f0 to f24, which is why exactly 25
    // paths are expected as deleted.
    EXPECT_EQ(job.requestUrls().size(), 3);
    EXPECT_EQ(result.deleted, paths.mid(0, 25));
    // Files f0 to f24 must be gone and f25 to f59 must still be there.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(QFileInfo::exists(world.stored("ann", paths.at(i))), i >= 25) << i;
}

// A delete from the browser moves an image and its thumbnails to the trash; a move back returns
// the image byte for byte; only the trash view's delete removes items for good.
TEST_F(AccountChangesWorld, OrkaDeleteMoveBackAndDeleteForever) {
    const QByteArray picture(70000, 'p');
    store("olga", "/Pictures/x.jpg", picture);
    store("olga", "/Pictures/x.jpg_THINT");
    store("olga", "/Pictures/x.jpg_THSML");
    store("olga", "/Pictures/y.txt");
    // Only the image is named, not its _THINT and _THSML files; the checks below show that the job
    // takes these along by itself.
    OrkaDeleteJob toTrash(orka(), {"/Pictures/x.jpg", "/Pictures/y.txt"}, OrkaDeleteJob::Mode::ToTrash,
                          userFolder());
    AccountChangeResult result = finish(toTrash);
    EXPECT_FALSE(result.failed) << result.sessionLines.join('\n').toStdString();
    EXPECT_EQ(result.deleted, (QStringList{"/Pictures/x.jpg", "/Pictures/y.txt"}));
    for (const char* path : {"/Pictures/x.jpg", "/Pictures/x.jpg_THINT", "/Pictures/x.jpg_THSML"}) {
        EXPECT_FALSE(QFileInfo::exists(world.stored("olga", path))) << path;
        EXPECT_TRUE(QFileInfo::exists(trashed("olga", path))) << path;
    }
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteFiles.txt"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteOutput.txt"));

    // Only the image is moved back, so "/Pictures/y.txt" stays in the trash for the final delete
    // below.
    MoveBackJob back(orka(), {"/Pictures/x.jpg"}, userFolder());
    result = finish(back);
    EXPECT_FALSE(result.failed) << result.sessionLines.join('\n').toStdString();
    EXPECT_EQ(result.alert, "Selected file have been moved to original location.");
    EXPECT_EQ(contents(world.stored("olga", "/Pictures/x.jpg")), picture);
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/MoveFiles.txt"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/errorM.txt"));

    OrkaDeleteJob fromTrash(orka(), {"/Pictures/y.txt"}, OrkaDeleteJob::Mode::Forever, userFolder());
    result = finish(fromTrash);
    EXPECT_FALSE(result.failed) << result.sessionLines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(trashed("olga", "/Pictures/y.txt")));
    // The last tool run belongs to the job just finished, so this shows that Forever mode passed
    // the option that works on the trash.
    EXPECT_TRUE(world.toolRuns().last().contains("--deletefrom-trash"));
}

// The list and the tool's output stay until the result has been taken, its receivers having
// recorded what was deleted, so that an end of the application before that leaves both for the
// next login to complete; then both go.
TEST_F(AccountChangesWorld, AnOrkaDeleteKeepsItsListAndOutputUntilTheResultIsTaken) {
    store("olga", "/k.txt");
    OrkaDeleteJob job(orka(), {"/k.txt"}, OrkaDeleteJob::Mode::ToTrash, userFolder());
    bool listWhenTaken = false;
    QByteArray outputWhenTaken;
    // Connected before finish() adds its own receiver, and it reads both files while the signal is
    // being delivered. This is the moment at which they must still exist; the checks after
    // finish() cover the time when they must be gone.
    QObject::connect(&job, &AccountChangeJob::finished, [&] {
        listWhenTaken = QFileInfo::exists(userFolder() + "/DeleteFiles.txt");
        outputWhenTaken = contents(userFolder() + "/DeleteOutput.txt");
    });
    EXPECT_EQ(finish(job).deleted, QStringList{"/k.txt"});
    EXPECT_TRUE(listWhenTaken);
    EXPECT_TRUE(outputWhenTaken.contains("fname=\"/k.txt\"")) << outputWhenTaken.toStdString();
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteFiles.txt"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteOutput.txt"));
}

// An item that is not in the trash keeps the run from counting as done: no success alert.
TEST_F(AccountChangesWorld, AMoveBackOfThreeOfFourIsNoSuccess) {
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << QString("/d/f%1.txt").arg(i);
        store("olga", paths.last());
    }
    // Trashes f0 to f2 only. f3 stays in its place, so the move back of all four finds three items
    // in the trash.
    OrkaDeleteJob toTrash(orka(), paths.mid(0, 3), OrkaDeleteJob::Mode::ToTrash, userFolder());
    finish(toTrash);
    MoveBackJob back(orka(), paths, userFolder());
    const AccountChangeResult result = finish(back);
    EXPECT_TRUE(result.failed);
    // Looks for the words of the success alert, so the text shown for a partial run may otherwise
    // vary.
    EXPECT_FALSE(result.alert.contains("have been moved")) << result.alert.toStdString();
    EXPECT_EQ(result.moved, paths.mid(0, 3));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/errorM.txt"));
}

// A quota error during the move back still names the items that moved, and the run fails.
TEST_F(AccountChangesWorld, AQuotaErrorDuringMoveBackLogsTheMovedItemsAndFails) {
    store("olga", "/q.txt");
    OrkaDeleteJob toTrash(orka(), {"/q.txt"}, OrkaDeleteJob::Mode::ToTrash, userFolder());
    finish(toTrash);
    // The fault is added only after the item has reached the trash, so the delete that prepares
    // the test runs without it.
    QVariantMap account = world.orkaAccount(kPassword);
    account.insert("fault", "some files could not be transferred due to quota over limit");
    // With an exit code of 0 the job cannot learn of the failure from the exit code; it has to
    // recognise the quota message in the tool's output.
    account.insert("faultExitCode", 0);
    account.insert("faultOutput", "errorFile");
    world.putAccount("olga", account);
    MoveBackJob back(orka(), {"/q.txt"}, userFolder());
    const AccountChangeResult result = finish(back);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.quotaExceeded);
    EXPECT_EQ(result.alert, MoveBackJob::kQuotaAlert);
    EXPECT_TRUE(result.sessionLines.contains("Moved to original location: /q.txt"))
        << result.sessionLines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/errorM.txt"));
}

// The cases run in order and build on each other: "root item" turns "/top.txt" into "/b.jpg",
// which "taken name" then tries to rename. The first two use the same new name in different
// folders, so the item's own folder must decide where the result goes.
TEST_F(AccountChangesWorld, RenamesTakeThumbnailsAlongAndRefuseATakenName) {
    store("olga", "/Pictures/a.jpg", "A");
    store("olga", "/Pictures/a.jpg_THINT");
    store("olga", "/Pictures/a.jpg_THSML");
    store("olga", "/top.txt", "T");
    store("olga", "/taken.txt", "K");
    // The paths in present must exist after the rename, and an empty alert stands for a rename
    // that is expected to succeed.
    struct Case {
        const char* label;
        QString oldPath;
        QString typed;
        QStringList present;
        QString alert;
    };
    const Case cases[] = {
        {"image",
         "/Pictures/a.jpg",
         "b.jpg",
         {"/Pictures/b.jpg", "/Pictures/b.jpg_THINT", "/Pictures/b.jpg_THSML"},
         ""},
        {"root item", "/top.txt", "b.jpg", {"/b.jpg"}, ""},
        {"taken name",
         "/b.jpg",
         "taken.txt",
         {"/b.jpg", "/taken.txt"},
         "An older item named \"taken.txt\" already exists in this location."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenameJob job(orka(), RenameRequest(c.oldPath, c.typed));
        const AccountChangeResult result = finish(job);
        EXPECT_EQ(result.alert, c.alert);
        EXPECT_EQ(result.failed, !c.alert.isEmpty());
        for (const QString& path : c.present)
            EXPECT_TRUE(QFileInfo::exists(world.stored("olga", path))) << path.toStdString();
    }
    // The content shows what existence alone cannot: "T" is still under "/b.jpg" and "K" under
    // "/taken.txt", so the refused rename neither moved its source nor overwrote the other item.
    EXPECT_EQ(contents(world.stored("olga", "/b.jpg")), "T");
    EXPECT_EQ(contents(world.stored("olga", "/taken.txt")), "K");
}

// A cancel stops the job's own tool child and nothing else: another process of the same program
// keeps running.
TEST_F(AccountChangesWorld, AnOrkaCancelStopsOnlyItsOwnChild) {
    const QString slowTool = world.path("bin/nvorka");
    QDir().mkpath(QFileInfo(slowTool).path());
    {
        // The inner scope closes the script before it is run, so its text is fully written; Linux
        // also refuses to execute a file that is still open for writing.
        QFile script(slowTool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // With exec the shell is replaced by sleep and keeps its process id, so stopping the child
        // stops the sleep itself and leaves no process behind.
        script.write("#!/bin/sh\nexec sleep 60\n");
    }
    QFile::setPermissions(slowTool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Runs the very script that the job will use, so a cancel that picked processes by program
    // rather than by its own child would end this one too.
    TestChild other(slowTool, {});
    ASSERT_TRUE(other.started());
    store("olga", "/c.txt");
    OrkaDeleteJob job(orka(slowTool), {"/c.txt"}, OrkaDeleteJob::Mode::ToTrash, userFolder());
    // The wait gives the job time to start its tool, so that the cancel meets a running child.
    const AccountChangeResult result = finish(job, [&job] {
        QTest::qWait(300);
        job.cancel();
    });
    EXPECT_TRUE(result.cancelled);
    // A cancel counts separately from a failure, although it too sets an alert.
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.alert, "Delete operation canceled.");
    EXPECT_TRUE(other.isRunning());
    EXPECT_TRUE(QFileInfo::exists(world.stored("olga", "/c.txt")));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteFiles.txt"));
    EXPECT_FALSE(QFileInfo::exists(userFolder() + "/DeleteOutput.txt"));
}

// A page where a delete reply belongs (a login form, an error page) never counts as a reply: its
// "unlink" lines delete nothing from the database, and the user is told the delete failed.
TEST_F(AccountChangesWorld, AnHtmlPageForAReplyDeletesNothing) {
    QFile certificate(world.storage() + "/tls/server.pem");
    QFile key(world.storage() + "/tls/server.key");
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
    // The algorithm must match the key in the file; QSslKey yields a null key otherwise, and the
    // server could not complete a TLS handshake.
    configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    QSslServer server;
    server.setSslConfiguration(configuration);
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&server] {
        while (server.hasPendingConnections()) {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                // The middle line has the form of a real reply line and names the requested item,
                // and the page is sent with status 200. The job therefore has to reject the reply
                // for being a page, not for its status or for an unknown path.
                const QByteArray page = "<html><body>\nunlink /srv/acct/ann//old.txt\n</body></html>\n";
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(page.size()) + "\r\n\r\n" + page);
                // Qt closes the connection only after the data already written has been sent, so
                // the page is not cut short.
                socket->disconnectFromHost();
            });
        }
    });
    // No port is given, so the system picks a free one; serverPort() is valid only after this
    // call.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    RemoteAccount account = classic();
    account.webDavServer = QString("127.0.0.1:%1").arg(server.serverPort());
    ClassicDeleteJob job(account, {"/old.txt"});
    const AccountChangeResult result = finish(job);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.deleted.isEmpty());
    EXPECT_EQ(result.alert, ClassicDeleteJob::kFailureAlert);
}

// While a backup uploads to the account, a delete, a move back and a rename are refused by the
// service; each tells the user a scheduled backup is in progress and reports nothing changed.
TEST_F(AccountChangesWorld, ChangesDuringABackupSayTheBackupIsInProgress) {
    QVariantMap account = world.orkaAccount(kPassword);
    // At 256 KB per second the 4 MiB file below takes about 4096 / 256 = 16 seconds, which leaves
    // time for the three refused jobs while the upload runs.
    account.insert("linkRateKBps", 256);
    world.putAccount("olga", account);
    store("olga", "/kept.txt", "k");
    // Placed in the trash directly, so the move back has a real item that it could return if it
    // were not refused.
    QDir().mkpath(QFileInfo(trashed("olga", "/back.txt")).path());
    writeText(trashed("olga", "/back.txt"), "b");
    const QString source = world.makeFile("home/olga/large.bin", QByteArray(4 * 1024 * 1024, 'l'));
    const QString list = world.writeList("run/upload.txt", {source});
    std::unique_ptr<QProcess> backup =
        world.start("ExecuterPathOrka",
                    {"--relative", "--xml-output", "--timeout=900", "--port=443",
                     "--proxy=", "--errlog-from=" + world.path("run/errors.txt"), "--files-from=" + list, "/",
                     "olga@127.0.0.1::tessary/"},
                    {{"ORKA_PASSWORD", kPassword}});
    // "/kept.txt" holds a single byte, so more than 1024 bytes under the user's data means that
    // the upload has really begun to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bytesUnder(world.storage() + "/data/olga") > 1024; },
                                TestTime::scaled(20000)));
    // If the backup had already ended, the service would have no reason to refuse and the cases
    // below would prove nothing.
    ASSERT_EQ(backup->state(), QProcess::Running);

    // Holds a function that makes the job instead of the job itself, so each job is created only
    // when its turn comes and is destroyed before the next one starts.
    struct Case {
        const char* label;
        std::function<std::unique_ptr<AccountChangeJob>()> job;
        QString alert;
    };
    const Case cases[] = {
        {"delete",
         [&] {
             return std::make_unique<OrkaDeleteJob>(orka(), QStringList{"/kept.txt"},
                                                    OrkaDeleteJob::Mode::ToTrash, userFolder());
         },
         OrkaDeleteJob::kUploadInProgressAlert},
        {"move back",
         [&] { return std::make_unique<MoveBackJob>(orka(), QStringList{"/back.txt"}, userFolder()); },
         MoveBackJob::kUploadInProgressAlert},
        {"rename", [&] { return std::make_unique<RenameJob>(orka(), RenameRequest("/kept.txt", "new.txt")); },
         RenameJob::kUploadInProgressAlert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<AccountChangeJob> job = c.job();
        const AccountChangeResult result = finish(*job);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.alert, c.alert);
        EXPECT_TRUE(result.deleted.isEmpty() && result.moved.isEmpty());
    }
    // Checked while the backup has not yet been stopped, so both items are seen as the refused
    // jobs left them.
    EXPECT_TRUE(QFileInfo::exists(world.stored("olga", "/kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(trashed("olga", "/back.txt")));
    // Ends the upload and waits for the process to exit before the QProcess and the world are
    // destroyed.
    backup->kill();
    backup->waitForFinished(5000);
}
