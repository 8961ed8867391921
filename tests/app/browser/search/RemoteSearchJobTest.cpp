// The search runs of the panel and of the empty trash, through a tool that records its calls and
// answers as the test scripts it, and the reading of their output into rows.
#include "RemoteSearchJob.h"
#include "ClearKeyFile.h"
#include "EmptyTrashSearchJob.h"
#include "EventWait.h"
#include "RecordingTool.h"
#include "SearchHits.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The path is the second value but fills the last place in the line. It is not escaped, so a test
// can pass a character reference such as &#10; and have it decoded only when the line is read as
// XML.
QString orkaHit(const QString& path, const QString& size = "12", const QString& version = "2") {
    return QString(
               R"(<hit perm="-rw-r--r--" size="%1" mod_time="2026-01-05 10:00:00" file_ver="%3" in_trash="0" fname="%2"/>)")
        .arg(size, path, version);
}

// The columns are mode, size, date and path. A leading d in the mode marks a folder even when the
// path has no slash at its end.
QString classicLine(const QString& path, bool folder = false) {
    return QString("[%1][%2][2026/01/05 10:00:00][%3]")
        .arg(folder ? "drwxr-xr-x" : "-rw-r--r--", folder ? "4096" : "1234", path);
}

// Inside single quotes the shell takes everything literally except the quote itself. Each quote
// therefore closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text) {
    return "'" + QString(text).replace("'", "'\\''") + "'";
}

// Sets the pattern alone; the other request fields keep their defaults.
RemoteSearchJob::Request searchFor(const QString& pattern) {
    RemoteSearchJob::Request request;
    request.pattern = pattern;
    return request;
}

// The callback's batches flattened for comparing: the paths of all rows in one list, and one
// folder entry for each call.
struct Read {
    SearchHits::Outcome outcome;
    QStringList paths;
    QStringList folders;
};

// Runs the parser over the lines as one text. The line end added after the last line makes it a
// complete line like the others.
Read readAll(SearchHits::Kind kind, const QStringList& lines, const QString& pattern) {
    Read read;
    // Never set, so these readings always run to the end of the text or to a line that ends them.
    const std::atomic<bool> stop{false};
    read.outcome = SearchHits::parse(kind, lines.join('\n') + '\n', pattern, stop,
                                     [&](const QList<SearchRow>& rows, const QString& folder) {
                                         for (const SearchRow& row : rows)
                                             read.paths << row.path;
                                         read.folders << folder;
                                     });
    return read;
}

// The classic tool returns a plain listing, so the pattern is applied while reading. A word
// without wildcards matches inside a name and ignores case: "report" finds Report.txt and
// report-old.doc. The pattern with a slash shows that the whole path is matched, not just the last
// name.
TEST(SearchHitsRead, ClassicListingIsMatchedHere) {
    appCoreTestApp();
    const QStringList listing{"receiving file list ... done",
                              classicLine("."),
                              classicLine("Users/", true),
                              classicLine("Users/alice/", true),
                              classicLine("Users/alice/Report.txt"),
                              classicLine("Users/alice/report-old.doc"),
                              classicLine("Users/alice/reports", true),
                              classicLine("Users/alice/notes.txt"),
                              "",
                              "sent 20 bytes  received 120 bytes"};
    const struct {
        const char* pattern;
        QStringList rows;
    } cases[] = {
        {"report", {"Users/alice/Report.txt", "Users/alice/report-old.doc"}},
        {"*.txt", {"Users/alice/Report.txt", "Users/alice/notes.txt"}},
        {"*alice/?otes*", {"Users/alice/notes.txt"}},
        {"nothing", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pattern);
        const Read read = readAll(SearchHits::Kind::Classic, listing, test.pattern);
        EXPECT_EQ(read.paths, test.rows);
        // The heading, the blank line and the closing totals are no file lines, yet they do not
        // count as skipped. That count is kept for lines that look like entries but cannot be
        // used.
        EXPECT_EQ(read.outcome.skipped, 0);
    }
    // A matching folder listed without its "/" is learnt as a folder, never a row.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("Users/alice/reports"));
    // Reading a listing also stores what it learns about each path where TSUtility can find it,
    // here the size column of the matched file.
    EXPECT_EQ(TSUtility::remoteFileSize("Users/alice/Report.txt"), "1234");
    // With "*" every file matches, and the folder handed over last is the one being read at that
    // point, without its closing slash.
    EXPECT_EQ(readAll(SearchHits::Kind::Classic, listing, "*").folders.last(), "Users/alice");
}

// The trace file can already hold lines from earlier readings, so callers take the count before
// and after and compare the difference.
qsizetype skippedTraceLines() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
        .count("Search output line skipped");
}

// Paths that climb out, are absolute on the classic side or relative on the orka side, have an
// empty component, or hold a control or replacement character give no row. The two kinds have
// opposite rules for the leading slash: classic paths must lack it and orka paths must have it.
TEST(SearchHitsRead, BadLinesAreSkippedWithOneTraceLineEach) {
    appCoreTestApp();
    const TempRoot root;
    const struct {
        const char* name;
        SearchHits::Kind kind;
        // For the two orka lines with character references the raw line looks whole; the line end
        // or carriage return shows up only once the attribute is decoded, so the check has to come
        // after decoding.
        QString line;
    } bad[] = {
        {"classic climbing out", SearchHits::Kind::Classic, classicLine("../x.txt")},
        {"classic absolute", SearchHits::Kind::Classic, classicLine("/etc/x.txt")},
        {"classic empty component", SearchHits::Kind::Classic, classicLine("a//x.txt")},
        {"classic cut by a line end", SearchHits::Kind::Classic, "[-rw-r--r--][1][2026/01/05 10:00:00][a"},
        {"classic too few columns", SearchHits::Kind::Classic, "[-rw-r--r--][1]"},
        {"classic not UTF-8", SearchHits::Kind::Classic,
         classicLine(QString("a") + QChar::ReplacementCharacter + ".txt")},
        {"orka climbing out", SearchHits::Kind::Orka, orkaHit("/a/../../x.txt")},
        {"orka line end", SearchHits::Kind::Orka, orkaHit("/a/x&#10;y.txt")},
        {"orka carriage return", SearchHits::Kind::Orka, orkaHit("/a/x&#13;.txt")},
        {"orka relative", SearchHits::Kind::Orka, orkaHit("a/x.txt")},
        {"orka empty component", SearchHits::Kind::Orka, orkaHit("/a//x.txt")},
        {"orka NUL", SearchHits::Kind::Orka, orkaHit(QString("/a/x") + QChar(0) + ".txt")},
        {"orka no name", SearchHits::Kind::Orka, R"(<hit perm="-rw-r--r--" size="1"/>)"},
    };
    for (const auto& test : bad) {
        SCOPED_TRACE(test.name);
        const QString good =
            test.kind == SearchHits::Kind::Orka ? orkaHit("/a/good.txt") : classicLine("a/good.txt");
        const qsizetype before = skippedTraceLines();
        // The bad line stands between two good ones, so the second row proves that reading went on
        // after the skip. The good line is the same both times, and two rows mean that repeated
        // paths are not merged.
        const Read read = readAll(test.kind, {good, test.line, good}, "*");
        EXPECT_EQ(read.paths.size(), 2);
        EXPECT_EQ(read.outcome.skipped, 1);
        EXPECT_EQ(skippedTraceLines() - before, 1);
    }
}

// A path ending in a slash is a folder and "." is no file, so neither gives a row. The try-later
// line ends the reading: the hit after it is left out, while the one found before it is kept.
TEST(SearchHitsRead, OrkaStopsAtTryLaterAndKeepsFilesOnly) {
    appCoreTestApp();
    const Read read =
        readAll(SearchHits::Kind::Orka,
                {"receiving search results", orkaHit("/Users/a/"), orkaHit("/Users/a/x.txt"), orkaHit("."),
                 "nvorka: failed to retrieve the information. try later", orkaHit("/Users/a/y.txt")},
                "*");
    EXPECT_EQ(read.paths, QStringList{"/Users/a/x.txt"});
    EXPECT_TRUE(read.outcome.tryLater);
}

TEST(SearchHitsRead, AStopEndsTheReadingAtTheNextLine) {
    appCoreTestApp();
    std::atomic<bool> stop{false};
    QStringList paths;
    const QString output = orkaHit("/a/1") + "\n" + orkaHit("/a/2") + "\n";
    // Two lines repeated kBatchRows times make twice as many hits as one batch holds, so half the
    // output is still unread when the first batch is handed over.
    const SearchHits::Outcome outcome =
        SearchHits::parse(SearchHits::Kind::Orka, output.repeated(SearchHits::kBatchRows), "*", stop,
                          [&](const QList<SearchRow>& rows, const QString&) {
                              paths << rows.first().path;
                              // Set from inside the callback, as a cancel during delivery would
                              // be. The parser has to look at the flag again before its next line.
                              stop = true;
                          });
    EXPECT_TRUE(outcome.stopped);
    // The count stays at one full batch, so no line was taken after the stop.
    EXPECT_EQ(outcome.rows, SearchHits::kBatchRows);
}

// Each test gets its own temporary folder with the scripted tool and its logs, so recorded calls
// never mix between tests.
class SearchJobs : public ::testing::Test {
protected:
    void SetUp() override { appCoreTestApp(); }

    // Both engines point at the same scripted tool, so the orka flag alone decides which arguments
    // and which reading a job uses. The proxy is left empty, which shows up as an empty argument
    // in the orka searches.
    RemoteSearchJob::Setup setup(bool orka, bool privateKey = false) const {
        RemoteSearchJob::Setup setup;
        setup.account.isOrka = orka;
        setup.account.storageUser = "alice";
        setup.account.storagePassword = "secret-word";
        setup.account.tool = {tool(), "alice", "secret-word", "store.test", "--port=443", {}, privateKey};
        setup.classicToolPath = tool();
        setup.classicServer = "store.test";
        setup.classicPort = "--port=873";
        return setup;
    }

    QString tool() const { return root.path("bin/tool"); }
    QString calls() const { return root.path("calls.log"); }

    // Every call prints the output, writes the error text and, when asked, shows that the key
    // file it was given exists.
    void scriptTool(const QString& output, const QString& error) const {
        // For a key option the script strips the "--pvt-key=" prefix and tests whether the rest
        // names an existing file, logging one line per run if so. Output and error text go through
        // printf '%s', so percent signs and backslashes in them are printed unchanged.
        const QString script =
            "for a in \"$@\"; do case $a in --pvt-key=*) [ -f \"${a#--pvt-key=}\" ] && echo key-present >> " +
            shellQuoted(root.path("keys.log")) + ";; esac; done\nprintf '%s' " + shellQuoted(output) +
            "; printf '%s' " + shellQuoted(error) + " >&2\n";
        // ASSERT works here because the function returns nothing, but it leaves only this helper.
        // A caller goes on after a failure, and the test is still reported as failed.
        ASSERT_TRUE(QDir().mkpath(root.path("bin")));
        ASSERT_TRUE(RecordingTool::write(tool(), calls(), script));
    }

    // A job with a private key needs a stored key for its user, so this must run before the job
    // starts. The name has to match the storage user given in setup.
    void storeKey() const {
        const QString stored = ClearKeyFile::storedKeyPath("alice");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
        ASSERT_TRUE(tessaryExtension::saveToFile(tessaryExtension::encryptedString("the-key"), stored));
    }

    // The number of finished signals is kept next to the result, because a second signal would
    // only overwrite the result and go unseen.
    struct Ran {
        std::optional<RemoteSearchJob::Result> result;
        QStringList rows;
        int finished = 0;
    };

    // Starts the job and turns the event loop until the result is in. The lambdas hold the local
    // record by reference and stay connected as long as the job lives, so a job goes through here
    // once.
    Ran run(RemoteSearchJob& job) const {
        Ran ran;
        QObject::connect(&job, &RemoteSearchJob::rowsFound, [&](const QList<SearchRow>& rows) {
            // Rows arrive on the job's thread only.
            EXPECT_EQ(QThread::currentThread(), job.thread());
            for (const SearchRow& row : rows)
                ran.rows << row.path;
        });
        QObject::connect(&job, &RemoteSearchJob::finished, [&](const RemoteSearchJob::Result& result) {
            ran.result = result;
            ++ran.finished;
        });
        // EXPECT and not ASSERT, since ASSERT needs a function that returns nothing and this one
        // returns the record.
        EXPECT_TRUE(job.start());
        EXPECT_TRUE(EventWait::until([&] { return ran.result.has_value(); }, 60000));
        // Waits a little past the result so that a second finished signal would be counted.
        EventWait::forMilliseconds(50);
        return ran;
    }

    TempRoot root;
};

// The request fields are the pattern, trash, below a folder, that folder, and ignore case.
// Ignoring case means leaving out --case, as there is no option for it. A trash search puts an
// extra slash before the pattern, and a folder is put in front of it: "/Users/a" and "x" give
// "/Users/a/x". An empty folder gives the same address as no folder.
TEST_F(SearchJobs, ArgumentsFollowTheRequest) {
    using Request = RemoteSearchJob::Request;
    const struct {
        const char* name;
        Request request;
        bool privateKey;
        QStringList arguments;
    } cases[] = {
        {"case kept",
         {"report*", false, false, {}, false},
         false,
         {"-v", "--search", "--case", "--xml-output", "--timeout=900", "", "--port=443",
          "alice@store.test::tessary/report*"}},
        {"case ignored",
         {"report*", false, false, {}, true},
         false,
         {"-v", "--search", "--xml-output", "--timeout=900", "", "--port=443",
          "alice@store.test::tessary/report*"}},
        {"trash",
         {"x", true, false, {}, true},
         true,
         {"-v", "--search", "--trash", "--xml-output", "--timeout=900", "", "--pvt-key=/k", "--port=443",
          "alice@store.test::tessary//x"}},
        {"below a folder",
         {"x", false, true, "/Users/a", false},
         false,
         {"-v", "--search", "--case", "--xml-output", "--timeout=900", "", "--port=443",
          "alice@store.test::tessary/Users/a/x"}},
        {"below the root",
         {"x", false, true, "", true},
         false,
         {"-v", "--search", "--xml-output", "--timeout=900", "", "--port=443",
          "alice@store.test::tessary/x"}},
    };
    for (const auto& test : cases) {
        // The key path is passed in every case but may appear only where the account has a private
        // key, between the empty proxy argument and the port.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RemoteSearchJob::orkaArguments(setup(true, test.privateKey), test.request, "/k"),
                  test.arguments);
    }
    // No pattern is sent in classic mode: the address ends at the root, the listing runs
    // recursively over everything, and matching is left to the reading of the output.
    EXPECT_EQ(RemoteSearchJob::classicArguments(setup(false)),
              (QStringList{"-n", "-r", "-v", "-t", "--timeout=90", "--port=873", "--progress",
                           "--block-size=30720", "alice@store.test::tessary/"}));
    EXPECT_EQ(EmptyTrashSearchJob::arguments(setup(true, true).account, "/k"),
              (QStringList{"-v", "--search", "--trash", "--xml-output", "--timeout=900", "--pvt-key=/k",
                           "--port=443", "alice@store.test::tessary//*"}));
}

TEST_F(SearchJobs, APatternOfBlanksStartsNothing) {
    scriptTool("", "");
    // Empty text, spaces, and a tab with a line end are treated alike: start returns false and the
    // job does not count as running.
    for (const QString pattern : {"", "   ", "\t \n"}) {
        RemoteSearchJob job(setup(true), searchFor(pattern));
        QSignalSpy finished(&job, &RemoteSearchJob::finished);
        EXPECT_FALSE(job.start());
        EXPECT_FALSE(job.isRunning());
        EventWait::forMilliseconds(20);
        EXPECT_TRUE(finished.isEmpty());
    }
    // Checked once after the loop, so it covers all three patterns. The log is empty because the
    // tool was never called.
    EXPECT_TRUE(RecordingTool::calls(calls()).isEmpty());
}

// A run that always fails is started three times more, then what it wrote is read; the key file
// was there for every run and is gone after the last.
TEST_F(SearchJobs, AFailingSearchRunsFourTimesThenReads) {
    storeKey();
    // Error text on the error stream is what makes a run count as failed here; the output itself
    // is well formed. The second hit does not match the pattern and must be left out, so orka hits
    // are also matched while reading.
    scriptTool(orkaHit("/Users/a/report.txt") + "\n" + orkaHit("/Users/a/other.txt") + "\n",
               "nvorka error: connection reset");
    RemoteSearchJob job(setup(true, true), searchFor("report"));
    const Ran ran = run(job);
    ASSERT_TRUE(ran.result);
    EXPECT_EQ(ran.finished, 1);
    EXPECT_EQ(ran.result->outcome, RemoteSearchJob::Outcome::Finished);
    EXPECT_EQ(ran.result->runs, 4);
    // All four runs print the same hit, yet it is listed once, so the outputs of the runs are not
    // added together.
    EXPECT_EQ(ran.rows, QStringList{"/Users/a/report.txt"});
    const QStringList recorded = RecordingTool::calls(calls());
    ASSERT_EQ(recorded.size(), 4);
    QFile keys(root.path("keys.log"));
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    EXPECT_EQ(keys.readAll().count("key-present"), 4);
    for (const QString& call : recorded) {
        // Takes what follows the option up to the next space, which is the path the tool was
        // given. A call without the option yields empty text and is caught by the check below.
        const QString keyFile = call.section("--pvt-key=", 1).section(' ', 0, 0);
        ASSERT_FALSE(keyFile.isEmpty());
        EXPECT_FALSE(QFile::exists(keyFile));
    }
}

// None of these cases is run again. A try-later line in the output keeps the rows found before it
// and sets its own flag, while the job still ends as Finished. Maintenance is an outcome of its
// own and drops the rows, even though the output holds a matching hit.
TEST_F(SearchJobs, OutcomesOfOneRun) {
    const struct {
        const char* name;
        bool orka;
        QString output;
        QString error;
        RemoteSearchJob::Outcome outcome;
        bool tryLater;
        QStringList rows;
        int runs;
    } cases[] = {
        {"classic listing",
         false,
         classicLine("Users/a/report.txt") + "\n" + classicLine("Users/a/b.txt") + "\n",
         "",
         RemoteSearchJob::Outcome::Finished,
         false,
         {"Users/a/report.txt"},
         1},
        {"orka try later",
         true,
         orkaHit("/a/report") + "\nfailed to retrieve the information. try later\n",
         "",
         RemoteSearchJob::Outcome::Finished,
         true,
         {"/a/report"},
         1},
        {"orka maintenance",
         true,
         orkaHit("/a/report") + "\n",
         "account is under maintenance",
         RemoteSearchJob::Outcome::Maintenance,
         false,
         {},
         1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The call log is cleared so that it covers the current case only.
        QFile::remove(calls());
        scriptTool(test.output, test.error);
        RemoteSearchJob job(setup(test.orka), searchFor("report"));
        const Ran ran = run(job);
        ASSERT_TRUE(ran.result);
        EXPECT_EQ(ran.result->outcome, test.outcome);
        EXPECT_EQ(ran.result->tryLater, test.tryLater);
        EXPECT_EQ(ran.rows, test.rows);
        EXPECT_EQ(ran.result->runs, test.runs);
    }
}

TEST_F(SearchJobs, CancelStopsTheToolAndFinishesOnce) {
    ASSERT_TRUE(QDir().mkpath(root.path("bin")));
    // With exec the shell is replaced by sleep, so stopping the process ends the sleep itself and
    // no child is left running for the rest of the 30 seconds.
    ASSERT_TRUE(RecordingTool::write(tool(), calls(), "exec sleep 30"));
    RemoteSearchJob job(setup(true), searchFor("x"));
    int finished = 0;
    std::optional<RemoteSearchJob::Result> result;
    QObject::connect(&job, &RemoteSearchJob::finished, [&](const RemoteSearchJob::Result& got) {
        result = got;
        ++finished;
    });
    ASSERT_TRUE(job.start());
    // The call is logged once the tool runs, so waiting for it makes sure that cancel meets a
    // running tool and not a job that is still starting.
    ASSERT_TRUE(EventWait::until([&] { return !RecordingTool::calls(calls()).isEmpty(); }, 30000));
    job.cancel();
    ASSERT_TRUE(EventWait::until([&] { return result.has_value(); }, 30000));
    EventWait::forMilliseconds(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(result->outcome, RemoteSearchJob::Outcome::Stopped);
    // A cancelled run is not treated like a failed one, so it is not started again.
    EXPECT_EQ(result->runs, 1);
}

// Folder hits such as "/a/" are left out of what is handed over. The output "head, head, end" with
// its closing line end splits into four pieces, the last one empty, and counts as nothing to
// delete. Any error text has the same result even with a hit in the output, so a broken listing
// never leads to a deletion.
TEST_F(SearchJobs, EmptyTrashSearchHandsEveryTrashFile) {
    const struct {
        const char* name;
        QString output;
        QString error;
        EmptyTrashSearchJob::Outcome outcome;
        QStringList paths;
    } cases[] = {
        {"hits",
         "head\nhead\n" + orkaHit("/a/x.txt") + "\n" + orkaHit("/a/") + "\n" + orkaHit("/b/y") + "\nend\n",
         "",
         EmptyTrashSearchJob::Outcome::Found,
         {"/a/x.txt", "/b/y"}},
        {"four lines", "head\nhead\nend\n", "", EmptyTrashSearchJob::Outcome::NothingToDelete, {}},
        {"error text",
         "head\nhead\n" + orkaHit("/a/x.txt") + "\nend\n",
         "nvorka error: reset",
         EmptyTrashSearchJob::Outcome::NothingToDelete,
         {}},
        {"maintenance", "", "account is under maintenance", EmptyTrashSearchJob::Outcome::Maintenance, {}},
    };
    storeKey();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Without this the log would keep the calls of earlier cases, and the count of one call
        // below would fail from the second case on.
        QFile::remove(calls());
        scriptTool(test.output, test.error);
        EmptyTrashSearchJob job(setup(true, true).account);
        std::optional<EmptyTrashSearchJob::Result> result;
        QStringList rows;
        QObject::connect(&job, &EmptyTrashSearchJob::rowsFound, [&](const QList<SearchRow>& found) {
            for (const SearchRow& row : found)
                rows << row.path;
        });
        QObject::connect(&job, &EmptyTrashSearchJob::finished,
                         [&](const EmptyTrashSearchJob::Result& got) { result = got; });
        job.start();
        ASSERT_TRUE(EventWait::until([&] { return result.has_value(); }, 30000));
        EXPECT_EQ(result->outcome, test.outcome);
        EXPECT_EQ(result->paths, test.paths);
        // The rows sent by signal and the paths in the result must be the same files in the same
        // order, and both stay empty when there is nothing to delete.
        EXPECT_EQ(rows, test.paths);
        const QStringList recorded = RecordingTool::calls(calls());
        // Unlike the panel's search, this one is not run again after error text: the "nvorka
        // error" case makes a single call too.
        ASSERT_EQ(recorded.size(), 1);
        // Its own pattern, whatever was searched before; no case option, no proxy argument.
        EXPECT_TRUE(recorded.first().endsWith("::tessary//*")) << recorded.first().toStdString();
        const QString keyFile = recorded.first().section("--pvt-key=", 1).section(' ', 0, 0);
        ASSERT_FALSE(keyFile.isEmpty());
        // The key file must be gone after every outcome, including the error and maintenance
        // cases.
        EXPECT_FALSE(QFile::exists(keyFile));
    }
}

} // namespace
