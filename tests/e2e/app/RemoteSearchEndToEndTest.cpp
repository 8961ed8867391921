// The search panel's searches against the stand-in storage: the rows the panel shows are exactly
// the stored files that match, for both account kinds, and the tool is asked as the request says.
#include "ClearKeyFile.h"
#include "RemoteSearchJob.h"
#include "SearchResultsModel.h"
#include "StandinWorld.h"
#include "TestApplication.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("s&arch+pw");
// The same key is stored twice in SetUp, plain in olga's account record and encrypted in her key
// file, so the two sides agree. A change here reaches both.
const QString kKey = QStringLiteral("olga-private-key");

// A trailing slash asks store() for an empty folder instead of a file. Several entries contain
// "report" in places that must make no difference or a known one: "reports/x.bin" has it only in
// its folder's name, while the .idxlist file, the restore log and the empty folder appear in no
// expected rows.
const QStringList kStored{"Users/a/Report.txt",          "Users/a/report-old.doc",
                          "Users/a/reports/x.bin",       "Users/b/notes.txt",
                          "Users/a/report.idxlist",      "backup_restore_logs_do_not_delete/report.log",
                          "Users/b/empty folder report/"};

// What one search left behind: the job's own result, the paths of the model's rows in sorted
// order, and the model's count line.
struct Searched {
    RemoteSearchJob::Result result;
    QStringList rows;
    QString countLine;
};

// Each test gets a new world with two accounts holding the same files, ann of the classic kind and
// olga of the Orka kind. search() runs a real job into a real model and returns what the model
// ended with, and searchRuns() reads back the command lines the tool was started with, so a test
// can compare both the rows and the request.
class RemoteSearchWorld : public testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        world.putAccount("ann", world.classicAccount(kPassword));
        QVariantMap orka = world.orkaAccount(kPassword);
        orka.insert("privateKey", kKey);
        world.putAccount("olga", orka);
        for (const QString user : {"ann", "olga"}) {
            for (const QString& path : kStored)
                store(world.stored(user, path));
        }
        const QString key = ClearKeyFile::storedKeyPath("olga");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(key).path()));
        // Only olga gets a key file. The folder is made first because the key's place need not
        // exist yet.
        ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString(kKey), key));
    }

    // Each file's content is built from its own path, so no two are alike. The assertions leave
    // only this helper when they fail, and the calling loop goes on to the next path.
    static void store(const QString& path) {
        if (path.endsWith('/')) {
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents of " + path.toUtf8());
    }

    // The classic tool's fields are filled in for both kinds of account, so isOrka and the
    // account's names are what tell the two setups apart.
    RemoteSearchJob::Setup setup(bool orka) const {
        RemoteSearchJob::Setup setup;
        setup.account.isOrka = orka;
        setup.account.accountUser = orka ? "olga" : "ann";
        setup.account.storageUser = setup.account.accountUser;
        setup.account.storagePassword = kPassword;
        setup.account.tool = {
            world.tool("ExecuterPathOrka"), "olga", kPassword, "127.0.0.1", "--port=443", "", true};
        setup.classicToolPath = world.tool("ExecuterPath");
        setup.classicServer = "127.0.0.1";
        setup.classicPort = "--port=" + world.port();
        return setup;
    }

    // The search as the panel runs it: the rows go into its model, which drops what it never shows.
    Searched search(bool orka, const RemoteSearchJob::Request& request) const {
        SearchResultsModel model;
        // The tester watches the model's signals and row counts through the whole search and
        // aborts the test program at the first inconsistency.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setIsOrkaAccount(orka);
        // The model is told the account kind and put into its searching state before the job
        // exists, so no row can arrive ahead of that.
        model.beginSearch(request.trash);
        RemoteSearchJob job(setup(orka), request);
        QObject::connect(&job, &RemoteSearchJob::rowsFound, &model, [&model](const QList<SearchRow>& rows) {
            for (const SearchRow& row : rows)
                model.addSearchedObject(row);
        });
        std::optional<RemoteSearchJob::Result> result;
        QObject::connect(&job, &RemoteSearchJob::finished, [&](const RemoteSearchJob::Result& got) {
            result = got;
            model.finishSearch(got.tryLater);
        });
        // These are EXPECT checks because an ASSERT cannot be used in a function that returns a
        // value. If the wait runs out, the caller gets a default result and whatever rows had
        // arrived.
        EXPECT_TRUE(job.start());
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, TestTime::scaled(120000)));
        Searched searched{result.value_or(RemoteSearchJob::Result{}), {}, model.countLine()};
        for (int row = 0; row < model.rowCount(); ++row)
            searched.rows << model.rowAt(row).path;
        // Sorting makes the comparison independent of arrival order. It is case-sensitive, so
        // expected lists must put "Report.txt" before "report-old.doc".
        searched.rows.sort();
        return searched;
    }

    // The tool's record grows over a test and may hold other runs, so only searches are kept. The
    // second argument lets in runs that list without "--search".
    QList<QStringList> searchRuns() const {
        QList<QStringList> runs;
        for (const QStringList& run : world.toolRuns()) {
            if (run.contains("--search") || run.contains("--block-size=30720"))
                runs << run;
        }
        return runs;
    }

    // The prefix is 10 characters long, so mid(10) leaves the path. A run that names no key file
    // passes unchecked.
    void expectKeyFilesGone() const {
        for (const QStringList& run : searchRuns()) {
            for (const QString& argument : run) {
                if (argument.startsWith("--pvt-key=")) {
                    EXPECT_FALSE(QFile::exists(argument.mid(10))) << argument.toStdString();
                }
            }
        }
    }

    StandinWorld world;
};

// No folder means the whole account. An empty string still counts as a chosen folder, since only
// has_value() decides.
RemoteSearchJob::Request request(const QString& pattern, bool ignoreCase = true, bool trash = false,
                                 const std::optional<QString>& folder = std::nullopt) {
    RemoteSearchJob::Request request;
    request.pattern = pattern;
    request.ignoreCase = ignoreCase;
    request.trash = trash;
    request.searchSelectedFolder = folder.has_value();
    request.selectedFolder = folder.value_or(QString());
    return request;
}

TEST_F(RemoteSearchWorld, OrkaRowsAreTheMatchingStoredFiles) {
    const struct {
        const char* name;
        RemoteSearchJob::Request request;
        QStringList rows;
        QString remote;
    } cases[] = {
        {"plain, any case",
         request("report"),
         {"/Users/a/Report.txt", "/Users/a/report-old.doc"},
         "olga@127.0.0.1::tessary/report"},
        {"plain, case kept",
         request("report", false),
         {"/Users/a/report-old.doc"},
         "olga@127.0.0.1::tessary/report"},
        {"wildcard",
         request("*.txt"),
         {"/Users/a/Report.txt", "/Users/b/notes.txt"},
         "olga@127.0.0.1::tessary/*.txt"},
        {"wildcard, case kept", request("R*", false), {"/Users/a/Report.txt"}, "olga@127.0.0.1::tessary/R*"},
        {"below a folder",
         request("*", true, false, "/Users/b"),
         {"/Users/b/notes.txt"},
         "olga@127.0.0.1::tessary/Users/b/*"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Earlier cases' runs stay in the record, so the count is taken before the search and must
        // grow by exactly one.
        const qsizetype before = searchRuns().size();
        const Searched searched = search(true, test.request);
        EXPECT_EQ(searched.result.outcome, RemoteSearchJob::Outcome::Finished)
            << searched.result.error.toStdString();
        EXPECT_EQ(searched.rows, test.rows);
        const QList<QStringList> runs = searchRuns();
        ASSERT_EQ(runs.size(), before + 1);
        const QStringList argv = runs.last();
        EXPECT_EQ(argv.last(), test.remote);
        const qsizetype at = argv.indexOf("--search");
        ASSERT_GE(at, 0);
        // When case is kept, "--case" must stand directly after "--search", and the count below
        // rules out a second one elsewhere. value() gives an empty string past the end, so a
        // missing argument fails the check without stopping the program.
        EXPECT_EQ(argv.value(at + 1) == "--case", !test.request.ignoreCase) << argv.join(' ').toStdString();
        EXPECT_EQ(argv.count("--case"), test.request.ignoreCase ? 0 : 1);
    }
    expectKeyFilesGone();
}

TEST_F(RemoteSearchWorld, OrkaTrashSearchFindsWhatTheTrashHolds) {
    store(world.storage() + "/trash/olga/Users/a/gone report.txt");
    store(world.storage() + "/trash/olga/Users/a/old/");
    const Searched searched = search(true, request("*", true, true));
    // The trashed folder "old" matches "*" too but gives no row.
    EXPECT_EQ(searched.rows, QStringList{"/Users/a/gone report.txt"});
    const QStringList argv = searchRuns().last();
    EXPECT_TRUE(argv.contains("--trash"));
    EXPECT_EQ(argv.last(), "olga@127.0.0.1::tessary//*");
    expectKeyFilesGone();
}

// Unlike the Orka rows, these paths have no leading slash, and the pattern is held against the
// whole path: "report" finds "reports/x.bin", and in "*b/n?tes*" the first star takes "Users/" and
// the question mark the "o".
TEST_F(RemoteSearchWorld, ClassicMatchesTheWholeListingHere) {
    const struct {
        const char* pattern;
        QStringList rows;
    } cases[] = {
        {"report", {"Users/a/Report.txt", "Users/a/report-old.doc", "Users/a/reports/x.bin"}},
        {"*.txt", {"Users/a/Report.txt", "Users/b/notes.txt"}},
        {"*b/n?tes*", {"Users/b/notes.txt"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pattern);
        // The request asks for case to be kept, yet "report" must still find "Report.txt".
        const Searched searched = search(false, request(test.pattern, false));
        EXPECT_EQ(searched.result.outcome, RemoteSearchJob::Outcome::Finished)
            << searched.result.error.toStdString();
        EXPECT_EQ(searched.result.runs, 1);
        EXPECT_EQ(searched.rows, test.rows);
    }
    // The pattern is matched here: the tool lists the whole account, and case plays no part.
    for (const QStringList& run : searchRuns()) {
        EXPECT_EQ(run.last(), "ann@127.0.0.1::tessary/");
        EXPECT_FALSE(run.contains("--case"));
    }
}

TEST_F(RemoteSearchWorld, AFailingSearchRunsFourTimesAndTryLaterIsShown) {
    // The record is built anew and replaces the one from SetUp, so the private key has to be put
    // in again.
    QVariantMap olga = world.orkaAccount(kPassword);
    olga.insert("privateKey", kKey);
    olga.insert("fault", "nvorka error: connection reset by peer");
    world.putAccount("olga", olga);
    const Searched failing = search(true, request("report"));
    EXPECT_EQ(failing.result.runs, 4);
    // The world is new for this test, so the total is this search's runs alone.
    EXPECT_EQ(searchRuns().size(), 4);
    EXPECT_TRUE(failing.rows.isEmpty());
    EXPECT_EQ(failing.countLine, "No items found");

    olga.insert("fault", "failed to retrieve the information. try later");
    olga.insert("faultCount", 1);
    world.putAccount("olga", olga);
    const Searched later = search(true, request("report"));
    // This answer ends the search at its first run, where the connection error above was tried
    // four times, and the count line shows the message instead of "No items found".
    EXPECT_EQ(later.result.runs, 1);
    EXPECT_TRUE(later.result.tryLater);
    EXPECT_EQ(later.countLine, "Failed to retrieve the information. Try later");
    expectKeyFilesGone();
}

} // namespace
