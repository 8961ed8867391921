// The daemon's file-list listing, automatic sync and records against the real stand-ins: the
// account service prepares and deletes the listing and answers the delete requests over HTTPS
// (trusted through the configured test CA), the transfer tool downloads the listing from the
// rsync daemon and carries out Orka deletes. The controller runs in this process, so its clock
// and waits can be set.
#include "Clock.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "HostPaths.h"
#include "NVDatabaseWrapper.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// A static object built on the first call, so QProcess and the controller find an application in
// place. The arguments are static too, because Qt keeps referring to them.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Finds the first "key=value" line: with the key "https-port", the line "https-port=8443" gives
// 8443. A missing key or a value that is no number gives 0, which started() reads as a failed
// start.
int portOf(const QByteArray& output, const QByteArray& key) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1).trimmed().toInt();
    return 0;
}

// Expected rows are keyed through the engine's own conversion, so the tests do not spell out how a
// path is written in the database.
QString storedForm(const QString& localPath) {
    return EngineFileJournal::databasePath(localPath, QString());
}

// The stand-in world with the account service, and a daemon controller whose file-list user
// is alice, a classic account.
class ListingWorld : public testing::Test {
protected:
    // The order matters here: environment, services, configuration table, account files, and the
    // controller last, so that it meets a finished world. ASSERT macros cannot be used in a
    // constructor, so each test begins by asserting started().
    ListingWorld() {
        application();
        mStorage = mRoot.path("storage");
        qputenv("NORVANE_STANDIN_STORAGE", mStorage.toUtf8());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the environment, so only the start script and what it launches see
        // it.
        environment.insert("NORVANE_ACCOUNT_SERVICE",
                           StandinWorld::builtToolFolder() + "/norvane-account-service");
        start.setProcessEnvironment(environment);
        // The script must end within 60 seconds. Its output carries the ports the services listen
        // on, which are known only from here on.
        start.start(StandinWorld::startScript(), {mStorage});
        start.waitForFinished(60000);
        const QByteArray ports = start.readAllStandardOutput();
        mRsyncPort = portOf(ports, "rsync-port");
        mHttpsPort = portOf(ports, "https-port");
        // The configuration table is read once per process: its values go in before any lookup.
        QVariantMap table = PropertyList::readDictionary(mRoot.localizableTablePath());
        table["NonSSLPort"] = QString::number(mRsyncPort);
        table["ServiceCAFile"] = mStorage + "/tls/ca.pem";
        PropertyList::write(mRoot.localizableTablePath(), table);
        // The configuration names where each tool is expected. A link of the same file name there
        // leads to the built tool, so the controller runs it through its usual path.
        for (const char* key : {"ExecuterPath", "SchedulerExecuterPath", "ExecuterPathOrka"}) {
            const QString configured = TSLocalizedString(key);
            QDir().mkpath(QFileInfo(configured).path());
            QFile::link(StandinWorld::builtToolFolder() + "/" + QFileInfo(configured).fileName(), configured);
        }
        putAccount({{"password", "alice-secret"},
                    {"kind", "classic"},
                    {"state", "active"},
                    {"storageServer", "127.0.0.1"}});
        writeDetails({});
        // Three separate fields carry the account's name, and all are set because the controller
        // is driven directly here, without a login.
        mController = std::make_unique<NorvaneDaemonController>();
        mController->gNorvaneUserName = "alice";
        mController->guserName = "alice";
        mController->setLDBUserName("alice");
        // Shrinks the listing's waits a thousandfold, so one of 180 seconds takes 0.18. The stop
        // test sets it back to 1.0.
        mController->mLDBWaitScale = 0.001;
    }
    // The controller goes first, while its services still run. The services are then stopped by
    // their storage folder, and the environment variables are removed so that later tests in the
    // process do not inherit them.
    ~ListingWorld() override {
        mController.reset();
        QProcess::execute(StandinWorld::startScript(), {"--stop", mStorage});
        qunsetenv("NORVANE_STANDIN_STORAGE");
        qunsetenv("NORVANE_CONSOLE_USER");
        Clock::setFixedNow(QDateTime());
    }

    // Both services are needed: rsync for the download, HTTPS for preparing the listing.
    bool started() const { return mRsyncPort > 0 && mHttpsPort > 0; }

    // Replaces alice's whole entry instead of merging into it, so a caller adding a fault must
    // repeat the password and the other fields. Other accounts in the file are kept.
    void putAccount(const QVariantMap& values) {
        QVariantMap accounts = PropertyList::readDictionary(mStorage + "/accounts.plist");
        accounts["alice"] = values;
        PropertyList::write(mStorage + "/accounts.plist", accounts);
        QDir().mkpath(stored(""));
    }
    // Rewrites the details file from these defaults, with the entries of extra winning over them.
    // Values from an earlier call are not kept. The fixed Login Date serves as a marker: tests
    // tell from it whether a listing has updated the file.
    void writeDetails(const QVariantMap& extra) {
        const QString host = QString("127.0.0.1:%1").arg(mHttpsPort);
        QVariantMap details{{"User Name", "alice"},
                            {"Password", tessaryExtension::encryptedString("alice-secret")},
                            {"Server Address", host},
                            {"WebDAVServer", host},
                            {"Server IP", "127.0.0.1"},
                            {"Account Type", false},
                            {"Login Date", "2026/11/01 10:00:00"}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            details[it.key()] = it.value();
        QDir().mkpath(QFileInfo(detailsPath()).path());
        PropertyList::write(detailsPath(), details);
    }
    QVariantMap details() const { return PropertyList::readDictionary(detailsPath()); }
    QString detailsPath() const { return TSLocalizedString("LDBDetailsFilePath").replace("%@", "alice"); }
    QString databaseFolder() const {
        return QDir::cleanPath(TSLocalizedString("LDBFolder").replace("%@", "alice"));
    }
    QString masterPath() const { return databaseFolder() + "/alice.ib"; }
    // The account's stored file of an account path.
    QString stored(const QString& accountPath) const { return mStorage + "/data/alice" + accountPath; }
    void store(const QString& accountPath, const QByteArray& bytes) const {
        writeText(stored(accountPath), bytes);
    }

    // Rows: stored path -> FILE_SIZE, BKSET_LMD, SYNC_DATE.
    QMap<QString, QStringList> masterRows() const {
        QMap<QString, QStringList> rows;
        FMDatabase db(masterPath());
        // Existence is checked before opening, since opening a missing SQLite file would normally
        // create an empty one. A missing master therefore reads as no rows and stays missing.
        if (!QFileInfo::exists(masterPath()) || !db.open())
            return rows;
        // A failed query gives a null result, which the loop takes as no rows. Rows are keyed by
        // path, so two rows of one path would show up as one.
        std::unique_ptr<FMResultSet> rs =
            db.executeQuery("SELECT FILEPATH, FILE_SIZE, BKSET_LMD, SYNC_DATE FROM FILE_TABLE");
        while (rs && rs->next())
            rows[rs->stringForColumnIndex(0)] = {rs->stringForColumnIndex(1), rs->stringForColumnIndex(2),
                                                 rs->stringForColumnIndex(3)};
        return rows;
    }
    // Starts from an empty database by removing the old file first. Of a row's eight values, the
    // third comes back as FILE_SIZE, the seventh as BKSET_LMD and the eighth as SYNC_DATE. The
    // ASSERTs end only this function, not the calling test.
    void writeMaster(const QList<QVariantList>& rows) const {
        NVDatabaseWrapper master;
        QFile::remove(masterPath());
        ASSERT_TRUE(master.initializeDatabaseAtPath(databaseFolder(), "alice", 1));
        master.beginTransaction();
        for (const QVariantList& row : rows)
            ASSERT_TRUE(master.insertRecord(row, false, 1));
        master.commitTransaction();
        master.closeDatabase();
    }
    // Run between a listing and the reading of its rows. The tests expecting an untouched master
    // skip it and compare the file's bytes, so that nothing but the listing could have changed
    // them.
    void mergeJournals() const {
        NVDatabaseWrapper merge;
        merge.cleanupDatabaseAtPath(databaseFolder(), "alice");
    }
    // Returns the whole trace file, so a search finds a message from any moment of the test, not
    // just the latest.
    QString traceText() const {
        TSBackupProgressLogger::progressLogger().logDaemonTrace("", true);
        return QString::fromUtf8(fileContents(TSLocalizedString("DaemonTraceFilePath")));
    }

    // Declared first, so the temporary root exists before the other members and is removed after
    // them.
    TempRoot mRoot;
    QString mStorage;
    int mRsyncPort = 0;
    int mHttpsPort = 0;
    std::unique_ptr<NorvaneDaemonController> mController;
};

} // namespace

TEST_F(ListingWorld, AListingMakesTheMasterWhatTheAccountHoldsAndKeepsTheLocalColumns) {
    ASSERT_TRUE(started());
    // The names carry characters that are easily mangled on the way: a space, an SQL quote,
    // characters special in URLs, and letters beyond ASCII. One file lies at the top and one a
    // level deeper.
    const QStringList names{"/Docs/with space.txt",
                            "/Docs/it's.txt",
                            "/Docs/a+b&c#d%e.txt",
                            QString::fromUtf8("/Docs/日本 é.txt"),
                            "/top.txt",
                            "/Docs/Sub/deep.txt"};
    // Sizes differ per file, from 10 bytes for the first to 15 for the last, so sizes attached to
    // the wrong paths would show.
    for (int i = 0; i < names.size(); ++i)
        store(names.at(i), QByteArray(10 + i, 'x'));
    // The master starts with one file the account holds and one it does not. The first must keep
    // its local "bkp" value, and the second must disappear.
    writeMaster({{storedForm("/Docs/with space.txt"), "local-lmd", 10, "NA", "NA", false, "bkp", "NA"},
                 {storedForm("/gone.txt"), "d", 1, "NA", "NA", false, "bkp", "NA"}});

    mController->performListingUsingCGIScript();
    mergeJournals();

    // The whole maps are compared, so a leftover row for /gone.txt fails the test just as a
    // missing file does. Files new to the master get "NA" in both local columns.
    QMap<QString, QStringList> expected;
    for (int i = 0; i < names.size(); ++i)
        expected[storedForm(names.at(i))] = {QString::number(10 + i), "NA", "NA"};
    // Replaces the loop's entry for the file known before: the size is what the account holds,
    // while "bkp" survives from the old row.
    expected[storedForm("/Docs/with space.txt")] = {"10", "bkp", "NA"};
    EXPECT_EQ(masterRows(), expected) << traceText().toStdString();
    EXPECT_NE(details().value("Login Date").toString(), "2026/11/01 10:00:00");
    EXPECT_TRUE(details().value("Is listing done for recalculate").toBool());
    // The server's listing files and the local download are gone.
    EXPECT_FALSE(QFileInfo::exists(stored("/filelist_final.ldb")));
    EXPECT_FALSE(QFileInfo::exists(stored("/filelist.ldb")));
    EXPECT_FALSE(QFileInfo::exists(TSLocalizedString("LDBDestination").replace("%@", "alice") +
                                   "/filelist_final.ldb"));
}

TEST_F(ListingWorld, ADownloadRefusedFourTimesLeavesTheMasterAndItsDate) {
    ASSERT_TRUE(started());
    // A file the master lacks, so a listing that went through in spite of the fault would change
    // the master.
    store("/Docs/new.txt", "new");
    writeMaster({{storedForm("/Docs/old.txt"), "d", 1, "NA", "NA", false, "bkp", "NA"}});
    // The raw bytes are kept, which also catches a rewrite that leaves the same rows.
    const QByteArray before = fileContents(masterPath());
    // The fault is served four times, enough to refuse every attempt up to the fourth, which the
    // trace is expected to name.
    putAccount({{"password", "alice-secret"},
                {"kind", "classic"},
                {"state", "active"},
                {"storageServer", "127.0.0.1"},
                {"fault", "@ERROR: max connections (4) reached -- try again later"},
                {"faultCount", 4}});

    mController->performListingUsingCGIScript();

    EXPECT_EQ(fileContents(masterPath()), before);
    // An unchanged date and an unset flag keep the failed listing from passing as a completed one.
    EXPECT_EQ(details().value("Login Date").toString(), "2026/11/01 10:00:00");
    EXPECT_FALSE(details().value("Is listing done for recalculate").toBool());
    const QString trace = traceText();
    EXPECT_TRUE(trace.contains("The listing download failed (attempt 4")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("the listing file could not be downloaded"));
}

TEST_F(ListingWorld, AnInvalidAccountIsNeverListed) {
    ASSERT_TRUE(started());
    writeMaster({{storedForm("/Docs/old.txt"), "d", 1, "NA", "NA", false, "bkp", "NA"}});
    const QByteArray before = fileContents(masterPath());
    // Only the local details get the wrong password; the account service still holds
    // "alice-secret", so the refusal comes from the server.
    writeDetails({{"Password", tessaryExtension::encryptedString("wrong")}});

    mController->performListingUsingCGIScript();

    EXPECT_EQ(fileContents(masterPath()), before);
    // The trace shows why the master is unchanged: the account was refused, not the download.
    EXPECT_TRUE(traceText().contains("the server refused the account"));
}

// A listing waiting out its 180 seconds before the next download attempt ends within two seconds
// of a stop.
TEST_F(ListingWorld, AStopEndsALongWaitAtOnce) {
    ASSERT_TRUE(started());
    putAccount({{"password", "alice-secret"},
                {"kind", "classic"},
                {"state", "active"},
                {"storageServer", "127.0.0.1"},
                {"fault", "@ERROR: max connections (4) reached -- try again later"},
                {"faultCount", 4}});
    // Full-length waits, so that an ending within two seconds can come only from the stop. It is
    // set before the worker starts, so no other thread is reading it yet.
    mController->mLDBWaitScale = 1.0;
    // Atomic because the worker writes it while this thread lives on. It turns true only after the
    // listing call has returned.
    std::atomic<bool> ended{false};
    // The listing blocks its caller until it ends, so it needs a thread of its own for this one to
    // stop it.
    QThread* worker = QThread::create([&] {
        mController->performListingUsingCGIScript();
        ended = true;
    });
    worker->start();
    QElapsedTimer waited;
    waited.start();
    // The first failure in the trace marks the start of the long wait. Stopping sooner would test
    // a different stage of the listing.
    while (!traceText().contains("The listing download failed (attempt 1") && waited.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_LT(waited.elapsed(), 30000);
    // Started before the stop is asked for, so the time spent inside stopLDBListing counts as well
    // as the worker's ending.
    QElapsedTimer stopping;
    stopping.start();
    mController->stopLDBListing();
    EXPECT_TRUE(worker->wait(5000));
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_TRUE(ended);
    delete worker;
    // Tells a stopped listing from one that ended because its attempts ran out.
    EXPECT_TRUE(traceText().contains("the listing was stopped"));
}
