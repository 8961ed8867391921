// The daemon's file-list listing, automatic sync and records against the real stand-ins: the
// account service prepares and deletes the listing and answers the delete requests over HTTPS
// (trusted through the configured test CA), the transfer tool downloads the listing from the
// rsync daemon and carries out Orka deletes. The controller runs in this process, so its clock
// and waits can be set.
#include "Clock.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileListService.h"
#include "HostPaths.h"
#include "NVDatabaseWrapper.h"
#include "NorvaneDaemonController.h"
#include "OnlineLogController.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "SilentListener.h"
#include "StandinServices.h"
#include "StandinWorld.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestApplication.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Gives the path in the form the master database uses as its key. Tests build rows and
// expectations with it, so they never spell out that form themselves.
QString storedForm(const QString& localPath) {
    return EngineFileJournal::databasePath(localPath, QString());
}

// The stand-in world with the account service, and a daemon controller whose file-list user
// is alice, a classic account.
class ListingWorld : public testing::Test {
protected:
    // The order is fixed by what each step needs: the environment names the storage before the
    // services start, the services must run before their ports can enter the configuration table,
    // and the tool links, account and details use paths looked up from that table. The controller
    // comes last, when all of this is in place.
    ListingWorld() {
        testApplication();
        mStorage = mRoot.path("storage");
        qputenv("NORVANE_STANDIN_STORAGE", mStorage.toUtf8());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        mServices = std::make_unique<StandinServices>(mStorage);
        mRsyncPort = mServices->rsyncPort();
        mHttpsPort = mServices->httpsPort();
        // The configuration table is read once per process: its values go in before any lookup.
        QVariantMap table = PropertyList::readDictionary(mRoot.localizableTablePath());
        table["NonSSLPort"] = QString::number(mRsyncPort);
        table["ServiceCAFile"] = mStorage + "/tls/ca.pem";
        PropertyList::write(mRoot.localizableTablePath(), table);
        // Each configured tool path becomes a link to the built tool of the same file name, so the
        // controller runs the real executables through its normal configuration.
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
        mController = std::make_unique<NorvaneDaemonController>();
        mController->gNorvaneUserName = "alice";
        mController->guserName = "alice";
        mController->fileListService().setLDBUserName("alice");
        // Shrinks the waits between download attempts: 180 seconds times 0.001 is 0.18 seconds. A
        // test that needs the real wait sets the scale back to 1.0.
        mController->fileListService().setListingWaitScale(0.001);
    }
    // The controller goes before the services it talks to. The environment variables and the fixed
    // clock belong to the whole process, so they are cleared here to keep them out of the next
    // test.
    ~ListingWorld() override {
        mController.reset();
        mServices.reset();
        qunsetenv("NORVANE_STANDIN_STORAGE");
        qunsetenv("NORVANE_CONSOLE_USER");
        Clock::setFixedNow(QDateTime());
    }

    // GoogleTest's fatal assertions cannot be used in a constructor, so the fixture only stores
    // the ports and each test asserts this first.
    bool started() const { return mRsyncPort > 0 && mHttpsPort > 0; }

    // Replaces alice's whole entry while other accounts stay as they are. Nothing is merged from
    // her earlier entry, so a caller that adds a fault has to repeat the password, kind, state and
    // server.
    void putAccount(const QVariantMap& values) {
        QVariantMap accounts = PropertyList::readDictionary(mStorage + "/accounts.plist");
        accounts["alice"] = values;
        PropertyList::write(mStorage + "/accounts.plist", accounts);
        QDir().mkpath(stored(""));
    }
    // Starts from the same defaults on each call and lets the values in extra win. Extras from an
    // earlier call are lost, which is why a derived fixture that still needs "BKPTimestamp" passes
    // it again.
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
        // A master that does not exist or does not open gives an empty map. The existence test
        // comes before open() because opening an SQLite path can create the file, and a check must
        // not change what it checks.
        QMap<QString, QStringList> rows;
        FMDatabase db(masterPath());
        if (!QFileInfo::exists(masterPath()) || !db.open())
            return rows;
        std::unique_ptr<FMResultSet> rs =
            db.executeQuery("SELECT FILEPATH, FILE_SIZE, BKSET_LMD, SYNC_DATE FROM FILE_TABLE");
        while (rs && rs->next())
            rows[rs->stringForColumnIndex(0)] = {rs->stringForColumnIndex(1), rs->stringForColumnIndex(2),
                                                 rs->stringForColumnIndex(3)};
        return rows;
    }
    // Builds a fresh master, dropping any earlier one, so a test can call it once per round. In a
    // row, position 0 is the stored path, 2 the size, 6 the BKSET_LMD value and 7 the SYNC_DATE;
    // masterRows() reads these four back.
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
    void mergeJournals() const {
        NVDatabaseWrapper merge;
        merge.cleanupDatabaseAtPath(databaseFolder(), "alice");
    }
    QString traceText() const {
        TSBackupProgressLogger::progressLogger().logDaemonTrace("", true);
        return QString::fromUtf8(fileContents(TSLocalizedString("DaemonTraceFilePath")));
    }

    TempRoot mRoot;
    QString mStorage;
    std::unique_ptr<StandinServices> mServices;
    int mRsyncPort = 0;
    int mHttpsPort = 0;
    std::unique_ptr<NorvaneDaemonController> mController;
};

} // namespace

TEST_F(ListingWorld, AListingMakesTheMasterWhatTheAccountHoldsAndKeepsTheLocalColumns) {
    ASSERT_TRUE(started());
    // The names hold characters that URLs, quoting or text encodings treat specially, plus a file
    // at the top level and one in a nested folder. A name mangled anywhere on the way would miss
    // its key in the expected map.
    const QStringList names{"/Docs/with space.txt",
                            "/Docs/it's.txt",
                            "/Docs/a+b&c#d%e.txt",
                            QString::fromUtf8("/Docs/日本 é.txt"),
                            "/top.txt",
                            "/Docs/Sub/deep.txt"};
    // Sizes run from 10 to 15 bytes, a different one for each file, so a size attached to the
    // wrong path shows up.
    for (int i = 0; i < names.size(); ++i)
        store(names.at(i), QByteArray(10 + i, 'x'));
    // One row is also on the account and must keep its "bkp" value; the other is not on the
    // account and must vanish.
    writeMaster({{storedForm("/Docs/with space.txt"), "local-lmd", 10, "NA", "NA", false, "bkp", "NA"},
                 {storedForm("/gone.txt"), "d", 1, "NA", "NA", false, "bkp", "NA"}});

    mController->fileListService().performListingUsingCGIScript();
    mergeJournals();

    // The whole map is compared, so a leftover "/gone.txt" or an extra row fails as surely as a
    // wrong value. Files new to the master get "NA" in both local columns.
    QMap<QString, QStringList> expected;
    for (int i = 0; i < names.size(); ++i)
        expected[storedForm(names.at(i))] = {QString::number(10 + i), "NA", "NA"};
    expected[storedForm("/Docs/with space.txt")] = {"10", "bkp", "NA"};
    EXPECT_EQ(masterRows(), expected) << traceText().toStdString();
    EXPECT_NE(details().value("Login Date").toString(), "2026/11/01 10:00:00");
    EXPECT_TRUE(details().value("Is listing done for recalculate").toBool());
    // The password went only into the download's own environment.
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("RSYNC_PASSWORD"));
    // The server's listing files and the local download are gone.
    EXPECT_FALSE(QFileInfo::exists(stored("/filelist_final.ldb")));
    EXPECT_FALSE(QFileInfo::exists(stored("/filelist.ldb")));
    EXPECT_FALSE(QFileInfo::exists(TSLocalizedString("LDBDestination").replace("%@", "alice") +
                                   "/filelist_final.ldb"));
}

TEST_F(ListingWorld, ADownloadRefusedFourTimesLeavesTheMasterAndItsDate) {
    ASSERT_TRUE(started());
    store("/Docs/new.txt", "new");
    writeMaster({{storedForm("/Docs/old.txt"), "d", 1, "NA", "NA", false, "bkp", "NA"}});
    // The comparison is of the raw file, so even a rewrite that left the same rows would be
    // noticed.
    const QByteArray before = fileContents(masterPath());
    // The fault is set for four downloads, matching the fourth attempt that the trace must report
    // before the listing gives up.
    putAccount({{"password", "alice-secret"},
                {"kind", "classic"},
                {"state", "active"},
                {"storageServer", "127.0.0.1"},
                {"fault", "@ERROR: max connections (4) reached -- try again later"},
                {"faultCount", 4}});

    mController->fileListService().performListingUsingCGIScript();

    EXPECT_EQ(fileContents(masterPath()), before);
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
    // Only the saved password is wrong; the account itself stays active. The account holds no
    // files, so a listing that went ahead would have removed the old row from the master.
    writeDetails({{"Password", tessaryExtension::encryptedString("wrong")}});

    mController->fileListService().performListingUsingCGIScript();

    EXPECT_EQ(fileContents(masterPath()), before);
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
    FileListService& service = mController->fileListService();
    // With the fixture's scale the wait would be over in 0.18 seconds and the stop would have
    // nothing to cut short.
    service.setListingWaitScale(1.0);
    std::atomic<bool> ended{false};
    QThread* worker = QThread::create([&] {
        service.performListingUsingCGIScript();
        ended = true;
    });
    worker->start();
    // The trace line for attempt 1 shows that the first download has failed, so the stop that
    // follows meets the wait before the second one.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return traceText().contains("The listing download failed (attempt 1"); },
                        TestTime::scaled(30000)));
    QElapsedTimer stopping;
    stopping.start();
    service.stopLDBListing();
    // This limit is looser than the two seconds checked next: a stop that took three seconds would
    // still let the thread finish, and only the timing check would fail.
    EXPECT_TRUE(worker->wait(5000));
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_TRUE(ended);
    delete worker;
    EXPECT_TRUE(traceText().contains("the listing was stopped"));
}

namespace {

// Ages are counted back from this fixed moment, so 30 days missing means 12 November 2026 and 29
// days means 13 November, whatever day the test runs.
const QDateTime kNow(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);

// Automatic sync over alice's backup set "<root>/home/alice/d/a_b" and an entry that is not
// mounted; each file is on the account at its local path.
class AutosyncWorld : public ListingWorld {
protected:
    // Only the first of the two backup set entries is created on disk. The "_" in its name is
    // deliberate input: in an SQL LIKE pattern it would match any single character.
    AutosyncWorld() {
        Clock::setFixedNow(kNow);
        mEntry = mRoot.path("home/alice/d/a_b");
        mUnmounted = mRoot.path("media/share");
        QDir().mkpath(mEntry);
        PropertyList::write(TSLocalizedString("BackupsetPath").replace("%@", "alice"),
                            QStringList{mEntry, mUnmounted});
        writeDetails({{"BKPTimestamp", "this-backup"}});
    }

    // A file known to the master and stored on the account, recorded missing locally since the
    // given number of days (none: "NA"); it is on this computer only when asked.
    QVariantList file(const QString& local, std::optional<int> daysMissing, bool presentLocally = false) {
        // Puts the file on the account under its full local path and returns the matching master
        // row. The row's backup mark, "an-earlier-backup", differs from the "this-backup" in the
        // details, so it does not look like a file of the current backup.
        store(local, "stored " + local.toUtf8());
        if (presentLocally)
            writeText(local, "here");
        const QString since =
            daysMissing ? EngineFileJournal::dateText(kNow.addDays(-*daysMissing)) : QString("NA");
        return {storedForm(local), "d", 6, "NA", "NA", false, "an-earlier-backup", since};
    }
    // These rows lie outside the backup set and are never candidates. They only raise the total
    // against which the five percent limit is measured.
    QList<QVariantList> filler(int rows) const {
        QList<QVariantList> list;
        for (int i = 0; i < rows; ++i)
            list << QVariantList{QString("\\\\elsewhere\\%1").arg(i), "d", 1, "NA", "NA", false, "x", "NA"};
        return list;
    }
    // Joins the text of all automatic sync logs in the folder, so a check finds its line whichever
    // run wrote it.
    QString sessionLogText() const {
        QString text;
        const QDir folder(TSLocalizedString("SessionLogsFolderPath"));
        for (const QString& name : folder.entryList({"Automatic_Sync*"}, QDir::Files))
            text += QString::fromUtf8(fileContents(folder.filePath(name)));
        return text;
    }

    QString mEntry;
    QString mUnmounted;
};

} // namespace

TEST_F(AutosyncWorld, DeletesWhatIsMissingForThirtyDaysBelowTheBackupSetOnly) {
    ASSERT_TRUE(started());
    // "aXb" would be taken for "a_b" if the underscore acted as a wildcard, and "A_b" if letter
    // case were ignored, as LIKE does by default. Both files are 60 days missing, so only an exact
    // folder match keeps them.
    const QString sibling = mRoot.path("home/alice/d/aXb/old.txt");
    const QString otherCase = mRoot.path("home/alice/d/A_b/old.txt");
    const QString odd = mEntry + QString::fromUtf8("/a+b&c#d%e 日本's.txt");
    // With 100 filler rows and the ten below, the master holds 110. Four are due for deletion,
    // about 3.6 percent, so the five percent limit does not step in.
    QList<QVariantList> rows = filler(100);
    // 29 and 30 days stand on either side of the limit. "here.txt" has an old date but exists
    // locally, and "newly missing.txt" is gone but has no date yet, so neither may be deleted.
    rows << file(mEntry + "/kept 29.txt", 29) << file(mEntry + "/gone 30.txt", 30) << file(odd, 45)
         << file(mEntry + "/here.txt", 40, true) << file(mEntry + "/newly missing.txt", std::nullopt)
         << file(mEntry + "/folder/one.txt", 31) << file(mEntry + "/folder/deeper/two.txt", 40)
         << file(sibling, 60) << file(otherCase, 60) << file(mUnmounted + "/old.txt", 60);
    writeMaster(rows);

    mController->fileListService().performAutosync();

    EXPECT_TRUE(QFileInfo::exists(stored(mEntry + "/kept 29.txt")));
    EXPECT_FALSE(QFileInfo::exists(stored(mEntry + "/gone 30.txt")));
    EXPECT_FALSE(QFileInfo::exists(stored(odd))) << "the name reaches the service exactly";
    EXPECT_FALSE(QFileInfo::exists(stored(mEntry + "/folder")));
    EXPECT_TRUE(QFileInfo::exists(stored(mEntry + "/here.txt")));
    EXPECT_TRUE(QFileInfo::exists(stored(mEntry + "/newly missing.txt")));
    EXPECT_TRUE(QFileInfo::exists(stored(sibling)));
    EXPECT_TRUE(QFileInfo::exists(stored(otherCase)));
    EXPECT_TRUE(QFileInfo::exists(stored(mUnmounted + "/old.txt")));

    const QMap<QString, QStringList> master = masterRows();
    EXPECT_FALSE(master.contains(storedForm(mEntry + "/gone 30.txt")));
    EXPECT_FALSE(master.contains(storedForm(odd)));
    EXPECT_FALSE(master.contains(storedForm(mEntry + "/folder/deeper/two.txt")));
    // A file found again loses its old date; otherwise its 40 days would count against it the next
    // time it went missing.
    EXPECT_EQ(master.value(storedForm(mEntry + "/here.txt")).value(2), "NA");
    // The first run that misses a file only writes today's date, which starts its 30 days.
    EXPECT_EQ(master.value(storedForm(mEntry + "/newly missing.txt")).value(2),
              EngineFileJournal::dateText(kNow));
    // The date of a file still missing must stay as it was. Moving it forward on each run would
    // keep the file from ever reaching 30 days.
    EXPECT_EQ(master.value(storedForm(mEntry + "/kept 29.txt")).value(2),
              EngineFileJournal::dateText(kNow.addDays(-29)));
    // When an entry's folder is absent, as with an unmounted share, its files being out of reach
    // does not mean they were deleted, so the entry is passed over and named in the log.
    EXPECT_TRUE(sessionLogText().contains("Automatic sync skipped " + mUnmounted));
}

TEST_F(AutosyncWorld, MoreThanFivePercentDeletesNothingAndListsTheFiles) {
    ASSERT_TRUE(started());
    // 94 filler rows and 6 candidates make 100, so 6 percent would be deleted, just above the
    // limit.
    QList<QVariantList> rows = filler(94);
    QStringList candidates;
    for (int i = 0; i < 6; ++i) {
        candidates << mEntry + QString("/old %1.txt").arg(i);
        rows << file(candidates.last(), 40);
    }
    writeMaster(rows);

    mController->fileListService().performAutosync();

    const QString log = sessionLogText();
    EXPECT_TRUE(
        log.contains("Note : Automatic sync will skip deletion if files to be deleted are greater than 5% of "
                     "the total content as a precautionary measure. You will have to sync below files "
                     "manually."))
        << log.toStdString();
    for (const QString& candidate : candidates) {
        EXPECT_TRUE(QFileInfo::exists(stored(candidate)));
        EXPECT_TRUE(log.contains(candidate)) << candidate.toStdString();
    }
    // Nothing may leave the master either, or the files would stay on the account without a
    // record.
    EXPECT_EQ(masterRows().size(), 100);
}

namespace {

const QString kProxyUser = QStringLiteral("ann");
const QString kProxyPassword = QStringLiteral("proxy.pass-1");

// Automatic sync of an Orka account, whose deletes go through the transfer tool and the user's
// web proxy: Debian's tinyproxy asking for a user and password.
class OrkaAutosyncWorld : public AutosyncWorld {
protected:
    // Turns the account made by the base fixtures into an Orka one, on the service side and in the
    // saved details alike. The proxy's folder is made here so that it exists when a test calls
    // proxy.start().
    OrkaAutosyncWorld() {
        putAccount({{"password", "alice-secret"},
                    {"kind", "orka"},
                    {"state", "active"},
                    {"storageServer", "127.0.0.1"}});
        writeDetails({{"BKPTimestamp", "this-backup"}, {"Account Type", true}});
        const QString defaultKey =
            QDir::cleanPath(TSLocalizedString("DefaultKeyPath").replace("%@", "alice"));
        QDir().mkpath(QFileInfo(defaultKey).path());
        PropertyList::write(defaultKey, QVariantMap{{"alice", "DEFAULT"}});
        QDir().mkpath(mRoot.path("proxy"));
    }
    void useProxy(quint16 port, const QString& password) const {
        PropertyList::write(TSLocalizedString("ProxySetting"),
                            QVariantMap{{"ProxyEnable", 1},
                                        {"ProxyAddress", "127.0.0.1"},
                                        {"ProxyPort", QString::number(port)},
                                        {"ProxyAuthEnable", 1},
                                        {"ProxyUserName", kProxyUser},
                                        {"ProxyPassword", tessaryExtension::encryptedString(password)}});
    }
    // Two files missing for 40 days among 100 others: both are deleted.
    QStringList writeCandidates() {
        // Two of 102 rows is just under 2 percent, so the limit lets the deletion run. Each call
        // stores the files and builds the master again, which gives a test with several rounds the
        // same start each time.
        const QStringList gone{mEntry + "/gone one.txt",
                               mEntry + QString::fromUtf8("/gone twö & <more>.txt")};
        QList<QVariantList> rows = filler(100);
        for (const QString& path : gone)
            rows << file(path, 40);
        writeMaster(rows);
        return gone;
    }

    ProxyServer proxy{mRoot.path("proxy"), kProxyUser, kProxyPassword};
};

} // namespace

TEST_F(OrkaAutosyncWorld, DeletesGoThroughTheProxyAndTheSessionLogNamesEachOne) {
    ASSERT_TRUE(started());
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    useProxy(proxy.port(), kProxyPassword);
    const QStringList gone = writeCandidates();

    mController->fileListService().performAutosync();

    const QString log = sessionLogText();
    for (const QString& path : gone) {
        EXPECT_FALSE(QFileInfo::exists(stored(path))) << path.toStdString();
        EXPECT_FALSE(masterRows().contains(storedForm(path))) << path.toStdString();
        EXPECT_TRUE(log.contains("Deleted: " + path)) << log.toStdString();
    }
    EXPECT_FALSE(log.contains("Unable to delete")) << log.toStdString();
    // The CONNECT line must name the rsync daemon's port, which ties the proxy's log entry to the
    // transfer tool's connection and not to some HTTPS request.
    const QByteArray connect = "CONNECT 127.0.0.1:" + QByteArray::number(mRsyncPort) + " HTTP/1.0";
    EXPECT_TRUE(fileContents(proxy.logPath()).contains(connect))
        << fileContents(proxy.logPath()).toStdString();
    // The proxy password went only into the tool's own environment.
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("NORVANE_PROXY_PASSWORD"));
}

// A name holding a line break would split into two lines of the tool's list, the second naming a
// file that was never a candidate: it stays on the account and the session log names it.
TEST_F(OrkaAutosyncWorld, ANameWithALineBreakIsLeftOutOfTheListAndNamed) {
    ASSERT_TRUE(started());
    const QString kept = mEntry + "/kept.txt";
    // The text after the line break is exactly the path of "kept.txt", a file that is present and
    // stored. Splitting the name would therefore delete a real file, and the check on it would
    // fail.
    const QString broken = mEntry + "/evil\n" + kept;
    QList<QVariantList> rows = filler(100);
    // "gone.txt" is an ordinary candidate in the same run: its deletion shows that the odd name is
    // left out alone and does not stop the others.
    rows << file(kept, std::nullopt, true) << file(broken, 40) << file(mEntry + "/gone.txt", 40);
    writeMaster(rows);

    mController->fileListService().performAutosync();

    EXPECT_TRUE(QFileInfo::exists(stored(kept)));
    EXPECT_TRUE(QFileInfo::exists(stored(broken)));
    EXPECT_FALSE(QFileInfo::exists(stored(mEntry + "/gone.txt")));
    const QString log = sessionLogText();
    // The log writes the break as a backslash and an "n", so the name stays on one line.
    EXPECT_TRUE(log.contains(mEntry + "/evil\\n" + kept)) << log.toStdString();
    EXPECT_TRUE(masterRows().contains(storedForm(broken)));
}

// A proxy that refuses or turns the credentials down fails the delete with the tool's classified
// error in the clean-up's session log; nothing is deleted and the files stay candidates.
TEST_F(OrkaAutosyncWorld, AFailingProxyDeletesNothingAndTheSessionLogSaysWhy) {
    ASSERT_TRUE(started());
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    // Each case breaks one thing: the first has the right password but a port that refuses, the
    // second a running proxy but the wrong password. proxy.port() is read here, so the proxy must
    // have been started above.
    const struct {
        const char* name;
        quint16 port;
        QString password;
        const char* classified;
    } cases[] = {{"refused", refusingLoopbackPort(), kProxyPassword, "Connection refused"},
                 {"wrong password", proxy.port(), "not.the-password", "bad response from proxy"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        useProxy(test.port, test.password);
        const QStringList gone = writeCandidates();
        // The logs of both rounds are read together, so the length before the run marks where this
        // round's text begins. Without the cut, the second round could pass on the first one's
        // messages.
        const QString before = sessionLogText();

        mController->fileListService().performAutosync();

        const QString log = sessionLogText().mid(before.size());
        EXPECT_TRUE(log.contains("Unable to delete the files Reason: ")) << log.toStdString();
        EXPECT_TRUE(log.contains(test.classified)) << log.toStdString();
        EXPECT_FALSE(log.contains("Deleted: ")) << log.toStdString();
        for (const QString& path : gone) {
            EXPECT_TRUE(QFileInfo::exists(stored(path))) << path.toStdString();
            EXPECT_TRUE(masterRows().contains(storedForm(path))) << path.toStdString();
        }
    }
}

// The daemon's stop ends a delete that waits on a silent proxy at once, not at the tool's
// time-out; nothing is deleted.
TEST_F(OrkaAutosyncWorld, AStopEndsADeleteWaitingOnAHangingProxy) {
    ASSERT_TRUE(started());
    SilentListener hanging;
    useProxy(hanging.port(), kProxyPassword);
    const QStringList gone = writeCandidates();
    FileListService& service = mController->fileListService();
    std::atomic<bool> ended{false};
    // The thread's function uses service and ended by reference, so the thread is declared after
    // both and is destroyed before them.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        service.performAutosync();
        ended = true;
    }));
    worker->start();
    // The stop must come after the tool has connected to the silent listener. An earlier stop
    // could end the sync before any delete was waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.called(); }, TestTime::scaled(30000)));

    QElapsedTimer stopping;
    stopping.start();
    service.stopLDBListing();
    EXPECT_TRUE(worker->wait(10000));
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_TRUE(ended);
    for (const QString& path : gone)
        EXPECT_TRUE(QFileInfo::exists(stored(path))) << path.toStdString();
    EXPECT_TRUE(sessionLogText().contains("Unable to delete the files Reason: the transfer tool was stopped"))
        << sessionLogText().toStdString();
}

namespace {

// A document that QXmlStreamReader reads to its end without an error.
bool isWellFormed(const QByteArray& xml, QString* error) {
    // atEnd() also turns true at the first error, so the loop ends on broken input as well, and
    // hasError() tells the two apart. The error text is filled in for the failure message.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    *error = reader.errorString();
    return !reader.hasError();
}

// Lets a test find a file without knowing its name. No match and several matches both give an
// empty string, so the caller fails instead of checking an arbitrary file.
QString onlyFileIn(const QString& folder, const QString& pattern) {
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    return names.size() == 1 ? folder + "/" + names.first() : QString();
}

// Records of an Orka account whose multiple-computer folder name holds XML's special characters.
class RecordsWorld : public ListingWorld {
protected:
    // The base constructor has already made the controller, so the folder name goes both into the
    // state file and straight into the controller's member. The two must agree, including the
    // "_MAC" ending.
    RecordsWorld() {
        putAccount({{"password", "alice-secret"},
                    {"kind", "orka"},
                    {"state", "active"},
                    {"storageServer", "127.0.0.1"}});
        writeDetails({{"Account Type", true}});
        PropertyList::write(
            mController->pathForApplicationFile(NorvaneDaemonController::kMultiplePCStateFilePath),
            QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", "1"},
                                              {"MultipleMacFolderName", kComputer + "_MAC"}}}});
        mController->mFolderNameForMultiplePCBackup = kComputer + "_MAC";
        const QString defaultKey =
            mController->pathForApplicationFile(NorvaneDaemonController::kDefaultKeyPath);
        QDir().mkpath(QFileInfo(defaultKey).path());
        PropertyList::write(defaultKey, QVariantMap{{"alice", "DEFAULT"}});
    }
    // The folder on the account carries the plain computer name, without the "_MAC" that the
    // backup folder has.
    QString logFolder() const { return stored("/backup_restore_logs_do_not_delete/" + kComputer); }

    const QString kComputer = QStringLiteral("A&B <x>");
};

} // namespace

TEST_F(RecordsWorld, MachineDetailsGoUpAsWellFormedXml) {
    ASSERT_TRUE(started());
    // Only the first two rows lie in this computer's folder: 1,536 + 512 = 2,048 bytes, which is
    // the expected 2 KB in 2 files. Counting the other computer's row would change both numbers.
    writeMaster({{storedForm("/" + kComputer + "_MAC/home/a.txt"), "d", 1536, "NA", "NA", false, "b", "NA"},
                 {storedForm("/" + kComputer + "_MAC/home/b.txt"), "d", 512, "NA", "NA", false, "b", "NA"},
                 {storedForm("/other_MAC/home/c.txt"), "d", 99999, "NA", "NA", false, "b", "NA"}});

    mController->fileListService().SystemInfoUpdate("alice");

    const QByteArray xml = fileContents(logFolder() + "/" + kComputer + ".xml");
    QString error;
    EXPECT_TRUE(isWellFormed(xml, &error)) << error.toStdString() << " in " << xml.toStdString();
    EXPECT_TRUE(xml.contains("<QuotaSize>2 KB</QuotaSize>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<FileCount>2</FileCount>")) << xml.toStdString();
}

TEST_F(RecordsWorld, TheSessionRecordGoesUpAsWellFormedXml) {
    ASSERT_TRUE(started());
    // This object is shared by the whole process and the fixture does not set it up, so the test
    // gives it the account, the tool path and the operation's values itself.
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    online.SetUserName("alice");
    online.SetPassword("alice-secret");
    online.SetServerIP("127.0.0.1");
    online.SetExecuterPath(TSLocalizedString("ExecuterPathOrka"));
    online.SetOrkaUser(true);
    online.SetDefaultKeyFlag(true);
    online.setOperationStatus("Success & <done>");
    online.setOperationStartTime("12/12/2026 11:00:00 AM");

    mController->sessionLogsUploadWithOperationsDetails({{"opType", "Backup <scheduled> & checked"}});
    // The upload runs on after the call returns, so the account's folder may be read only once
    // this wait succeeds.
    ASSERT_TRUE(online.waitForUploads(60000));

    const QString dayFile = onlyFileIn(logFolder(), "*.xml");
    ASSERT_FALSE(dayFile.isEmpty());
    const QByteArray xml = fileContents(dayFile);
    QString error;
    EXPECT_TRUE(isWellFormed(xml, &error)) << error.toStdString() << " in " << xml.toStdString();
    QXmlStreamReader reader(xml);
    QString optype;
    // readNextStartElement() also returns false at each closing tag, so atEnd() decides when to
    // stop, and the body has to check that it really stands on a start element.
    while (reader.readNextStartElement() || !reader.atEnd())
        if (reader.isStartElement() && reader.name() == QLatin1String("optype"))
            optype = reader.readElementText();
    // The reader turns entities back into characters, so equality here shows that the text was
    // escaped exactly once: escaping it twice would leave "&lt;" in the result.
    EXPECT_EQ(optype, "Backup <scheduled> & checked");
}
