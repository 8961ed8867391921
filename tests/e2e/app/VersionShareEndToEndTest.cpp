// Version history and the share by e-mail link against the stand-in tool and service: the jobs of
// the application's core, the files a version restore writes and what the service records.
#include "ClearKeyFile.h"
#include "ContactListJob.h"
#include "PropertyList.h"
#include "ShareJob.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestApplication.h"
#include "TestTime.h"
#include "VersionListJob.h"
#include "VersionRestoreList.h"
#include "VersionSheet.h"
#include "tessaryExtension.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The characters & + # % each have a meaning of their own in a URL query, so a request that put
// this password in unescaped would reach the service with another value.
const QString kPassword = QStringLiteral("p&+#%w");
const QString kFile = QStringLiteral("/Docs/f é.txt");

// Each helper runs one job to its end and hands back its first result, so that a test body reads
// as plain calls although the jobs answer by signal.
class VersionShareWorld : public testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so no test runs against a
    // world that did not start.
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        world.putAccount("olga", world.orkaAccount(kPassword));
    }

    // The password is set twice, once for the account and once inside the tool's settings. The
    // tool's values go by position, so their order must follow the type's fields.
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

    // The slot is connected before start(), so even an answer given at once is caught. After a
    // time-out value(0) yields a default result where at(0) would read past the end of the empty
    // list.
    static VersionListJob::Result versions(const RemoteAccount& account, const QString& path) {
        VersionListJob job(account, path);
        QList<VersionListJob::Result> results;
        QObject::connect(&job, &VersionListJob::finished,
                         [&results](const VersionListJob::Result& result) { results << result; });
        job.start();
        // qWaitFor runs the event loop while it waits, which lets the job's answer arrive. It is
        // an EXPECT because googletest's ASSERT macros work only in functions returning void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(120000)))
            << path.toStdString();
        return results.value(0);
    }

    ShareRequest::Account shareAccount() const {
        return {"olga", kPassword, QString("127.0.0.1:%1").arg(world.httpsPort()), true, true};
    }

    static ShareJob::Result share(const ShareRequest::Account& account, const ShareRequest::Form& form) {
        ShareJob job(account, form);
        QList<ShareJob::Result> results;
        QObject::connect(&job, &ShareJob::finished, [&results](const ShareJob::Result& r) { results << r; });
        job.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(120000)));
        return results.value(0);
    }

    // Records are numbered from 1 and the walk ends at the first number without a file: with
    // 1.plist and 2.plist there it returns two records, and with no 1.plist an empty list.
    QList<QVariantMap> shares() const {
        QList<QVariantMap> records;
        for (int n = 1; QFile::exists(world.storage() + "/share/" + QString::number(n) + ".plist"); ++n)
            records << PropertyList::readDictionary(world.storage() + "/share/" + QString::number(n) +
                                                    ".plist");
        return records;
    }

    // googletest builds a new fixture for every test, so each test has a world object of its own.
    StandinWorld world;
};

// The restore run of engine one is not part of this test: it stops at the files the run is handed,
// and the stored version their name addresses.
TEST_F(VersionShareWorld, ThreeStoredVersionsGiveThreeRowsAndTheRestoreListAddressesVersionSeven) {
    // Stored out of order on purpose: the rows must come back as 7, 42, 100, which the order of
    // writing would not give.
    const QList<QPair<int, QByteArray>> stored{{100, "hundred"}, {7, "version seven"}, {42, "forty-two"}};
    writeText(world.stored("olga", kFile), "now");
    for (const auto& [number, bytes] : stored)
        writeText(world.stored("olga", kFile + QString("_TSVER%1").arg(number, 3, 10, QChar('0'))), bytes);
    // The file name pads the number to three digits, so 7 is stored as _TSVER007 and 42 as
    // _TSVER042, while 100 stays as it is.
    const VersionListJob::Result result = versions(orka(), kFile);
    ASSERT_EQ(result.outcome, VersionListJob::Outcome::Listed) << result.alert.toStdString();
    QList<qint64> numbers;
    // A row without a version number would appear as -1 in the comparison below and fail it.
    for (const NVVersion& row : result.rows)
        numbers << row.versionID().value_or(-1);
    EXPECT_EQ(numbers, (QList<qint64>{7, 42, 100}));
    // Row 0 is version 7, whose text "version seven" has 13 bytes; the current file's "now" has 3.
    EXPECT_EQ(result.rows.at(0).SizeinBytes(), 13);

    const QString folder = world.path("Interactive");
    const VersionRestoreList::Written written =
        VersionRestoreList::write(folder, kFile, result.rows.at(0).versionID().value_or(-1));
    ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    // The list ends in a newline, and SkipEmptyParts drops the empty piece after it, leaving the
    // root line and the version's path.
    EXPECT_EQ(tessaryExtension::loadStringFromFile(written.listPath).split('\n', Qt::SkipEmptyParts),
              (QStringList{"/", kFile + "_TSVER007"}));
    EXPECT_EQ(tessaryExtension::loadStringFromFile(folder + "/restore_start.nvrs"), "\n");
    // This closes the circle: the name the writer returned is looked up in the account's storage
    // and must lead to version seven's bytes.
    EXPECT_EQ(fileContents(world.stored("olga", written.versionName)), "version seven");
}

// The sheet opens only with rows, enables its restore by the selection, refuses a destination it
// cannot write into and hands the written list on for the restore run.
TEST_F(VersionShareWorld, TheSheetRestoresTheChosenVersionIntoAWritableFolder) {
    writeText(world.stored("olga", kFile + "_TSVER007"), "seven");
    writeText(world.stored("olga", kFile + "_TSVER042"), "forty-two");
    VersionSheet sheet;
    // Attached before the sheet is opened, the tester watches the rows being filled and ends the
    // program on any breach of the item model's rules.
    QAbstractItemModelTester tester(&sheet, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy shown(&sheet, &VersionSheet::sheetRequested);
    QSignalSpy alerts(&sheet, &VersionSheet::alertRequested);
    QSignalSpy ready(&sheet, &VersionSheet::restoreReady);
    sheet.open(orka(), kFile, world.path("Interactive"));
    // wait() counts only signals emitted after it is called, so this also requires that open()
    // answers later, through the event loop.
    ASSERT_TRUE(shown.wait(120000));
    EXPECT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.headerData(VersionSheet::VersionColumn, Qt::Horizontal).toString(), "File Version");
    EXPECT_FALSE(sheet.canRestore());
    // Rows ascend by version, so row 1 is version 42; the list checked further down must therefore
    // name _TSVER042.
    sheet.select(1);
    ASSERT_TRUE(sheet.canRestore());
    // Tests may run as root, whom no folder mode stops: a file in place of the folder is refused.
    sheet.restoreTo(world.makeFile("not-a-folder", "x"));
    // No wait comes before this count: restoreTo() must raise its alert before it returns.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.at(0).at(0).toString(), VersionSheet::kNotWritable);
    EXPECT_TRUE(ready.isEmpty());
    const QString destination = world.path("Restored");
    QDir().mkpath(destination);
    // The row is not selected again, so the selection has to survive the refused destination.
    sheet.restoreTo(destination);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).at(1).toString(), destination);
    // The whole text is compared here, so the order of the two lines and the final newline count
    // as well.
    EXPECT_EQ(tessaryExtension::loadStringFromFile(ready.at(0).at(0).toString()),
              "/\n" + kFile + "_TSVER042\n");

    // Opening the same sheet for a file without versions must clear the two earlier rows and raise
    // an alert, and the count of sheet requests stays at one.
    sheet.open(orka(), "/Docs/none.txt", world.path("Interactive"));
    ASSERT_TRUE(alerts.wait(120000));
    EXPECT_EQ(sheet.rowCount(), 0);
    EXPECT_EQ(shown.size(), 1);
}

// The file itself exists here, which sets this outcome apart from the missing path in the next
// test, where the listing fails.
TEST_F(VersionShareWorld, AFileWithoutVersionsGivesTheNoVersionsAlert) {
    writeText(world.stored("olga", kFile), "now");
    const VersionListJob::Result result = versions(orka(), kFile);
    EXPECT_EQ(result.outcome, VersionListJob::Outcome::NoVersions);
    EXPECT_EQ(result.alert, "There are no versions available for the selected file.");
}

// The key file handed to the tool is gone however the listing ends.
TEST_F(VersionShareWorld, ThePrivateKeyFileIsGoneAfterEveryAnswer) {
    writeText(world.stored("olga", kFile + "_TSVER001"), "one");
    const QString stored = ClearKeyFile::storedKeyPath("olga");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
    // The key is stored encrypted, while the account's entry below carries the same key as plain
    // text.
    ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString("my key"), stored));
    RemoteAccount account = orka();
    account.tool.privateKey = true;
    const struct {
        const char* name;
        QString state;
        QString path;
        VersionListJob::Outcome outcome;
        QString alert;
    } cases[] = {
        {"listed", "active", kFile, VersionListJob::Outcome::Listed, ""},
        {"error", "active", "/Docs/missing.txt", VersionListJob::Outcome::Failed,
         VersionListJob::kFailureAlert},
        {"maintenance", "maintenance", kFile, VersionListJob::Outcome::Maintenance,
         VersionListJob::kMaintenanceAlert},
    };
    for (const auto& c : cases) {
        // The entry is built anew for each case, so the state of one case cannot carry over to the
        // next.
        QVariantMap entry = world.orkaAccount(kPassword);
        entry.insert("privateKey", "my key");
        entry.insert("state", c.state);
        world.putAccount("olga", entry);
        const VersionListJob::Result result = versions(account, c.path);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.alert, c.alert) << c.name;
        // The last recorded run belongs to the listing just made. With no run recorded, value(-1)
        // gives an empty list and the key check below fails cleanly.
        const QStringList run = world.toolRuns().value(world.toolRuns().size() - 1);
        const auto key = std::find_if(run.cbegin(), run.cend(), [](const QString& argument) {
            return argument.startsWith("--pvt-key=");
        });
        // Without this check a run that was handed no key file would go on to dereference the end
        // iterator.
        ASSERT_NE(key, run.cend()) << c.name;
        // Cutting off the ten characters of "--pvt-key=" leaves the path of the key file the tool
        // was given.
        EXPECT_FALSE(QFile::exists(key->mid(QString("--pvt-key=").size()))) << c.name;
    }
}

TEST_F(VersionShareWorld, AShareReachesTheServiceWithEveryValueIntact) {
    ShareRequest::Form form;
    // The blank after the comma must be gone from the recorded mailto, while the + in the first
    // address must arrive as a +, not as a space.
    form.to = "a+tag@example.com, bob@x.test";
    form.cc = "carol@y.test";
    form.sharePassword = "a&b+c";
    // The flag tells a folder from a file: "/Docs" with true is recorded as fileflag "0",
    // "/top.txt" with false as "1", and each path is split into its parent "/" and its name.
    form.items = {{"/Docs", true}, {"/top.txt", false}};
    const ShareJob::Result result = share(shareAccount(), form);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.alert, ShareRequest::kSent);
    const QList<QVariantMap> records = shares();
    ASSERT_EQ(records.size(), 1);
    const QVariantMap fields = records[0].value("fields").toMap();
    EXPECT_EQ(fields.value("mailto"), "a+tag@example.com,bob@x.test");
    EXPECT_EQ(fields.value("mailcc"), "carol@y.test");
    EXPECT_EQ(fields.value("sharepassword"), "a&b+c");
    EXPECT_EQ(fields.value("password"), kPassword);
    const QVariantList items = records[0].value("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap(), (QVariantMap{{"filename", "Docs"}, {"filepath", "/"}, {"fileflag", "0"}}));
    EXPECT_EQ(items[1].toMap(), (QVariantMap{{"filename", "top.txt"}, {"filepath", "/"}, {"fileflag", "1"}}));
}

TEST_F(VersionShareWorld, AShareThatNeverReachesTheServiceSaysTheLinkWasNotSent) {
    // The drop is arranged before the job starts, so that its first connection already meets it.
    setConnectionsToDrop(world.storage(), 10);
    ShareRequest::Form form;
    form.to = "bob@x.test";
    form.items = {{"/top.txt", false}};
    const ShareJob::Result result = share(shareAccount(), form);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.alert, ShareRequest::kNotSent);
    EXPECT_TRUE(shares().isEmpty());
    const QString trace = tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    EXPECT_TRUE(trace.contains("Unable to share. Reason: ")) << trace.toStdString();
    EXPECT_FALSE(trace.contains(kPassword)) << "the request's query carries the password";
}

TEST_F(VersionShareWorld, TheContactListGivesTheAccountsAddressesAndAWebPageGivesNone) {
    // The first text is split at semicolons and the blanks around each part are trimmed; "none"
    // has no @ and is left out. The web page does hold an address, yet must give no contacts.
    const struct {
        const char* name;
        QString stored;
        QStringList contacts;
    } cases[] = {
        {"list", "bob@x.test ; carol@y.test;none", {"bob@x.test", "carol@y.test"}},
        {"web page", "<html><body>Sign in: help@x.test</body></html>", {}},
    };
    for (const auto& c : cases) {
        QVariantMap entry = world.orkaAccount(kPassword);
        entry.insert("contactList", c.stored);
        world.putAccount("olga", entry);
        ContactListJob job(QString("127.0.0.1:%1").arg(world.httpsPort()), "olga", true);
        // Each answer is one entry, so an empty contact list still makes this list non-empty, and
        // the wait can tell an answer without contacts from no answer at all.
        QList<QStringList> results;
        QObject::connect(&job, &ContactListJob::finished, [&results](const QStringList& r) { results << r; });
        job.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, TestTime::scaled(60000))) << c.name;
        EXPECT_EQ(results.at(0), c.contacts) << c.name;
    }
}

} // namespace
