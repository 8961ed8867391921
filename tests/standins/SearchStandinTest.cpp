// The transfer tool's answers to the search panel: the classic listing of the whole account through
// the rsync daemon, and the Orka search by pattern, in the account's files or its trash; and the
// classic sync listing, which compares an account folder with a local one.
#include "StandinWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kPassword = "search-secret";

// Both accounts hold the same tree. Its names differ in case (Report.txt, report-old.doc), one
// folder also begins with "report", and notes.txt lies in a second folder, so a search that
// ignores case, kind or folder gives a visibly different list.
class SearchStandin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        for (const QString& user : {QStringLiteral("alice"), QStringLiteral("olga")}) {
            writeStored(user + "/Users/a/Report.txt", "12345");
            writeStored(user + "/Users/a/report-old.doc", "ab");
            writeStored(user + "/Users/a/reports/x.bin", "abc");
            writeStored(user + "/Users/b/notes.txt", "n");
        }
        world.putAccount("alice", world.classicAccount(kPassword));
        world.putAccount("olga", world.orkaAccount(kPassword));
    }

    // The area is the folder below the storage root, "data" unless the caller says otherwise; the
    // trash test passes "trash" to place a deleted file. The relative path begins with the account
    // name in either case.
    void writeStored(const QString& relative, const QByteArray& contents,
                     const QString& area = "data") const {
        const QString path = world.storage() + "/" + area + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    StandinWorld::Result orka(const QStringList& options, const QString& remote) const {
        return world.run("ExecuterPathOrka",
                         QStringList{"-v", "--search"} + options +
                             QStringList{"--xml-output", "--timeout=900", "", "--port=443",
                                         "olga@127.0.0.1::tessary" + remote},
                         {{"ORKA_PASSWORD", kPassword}});
    }

    StandinWorld world;
};

QStringList searchNames(const QByteArray& output) {
    QStringList names;
    for (const QString& line : QString::fromUtf8(output).split('\n')) {
        const qsizetype start = line.indexOf("fname=\"");
        if (start >= 0)
            names << line.mid(start + 7, line.indexOf('"', start + 7) - start - 7);
    }
    names.sort();
    return names;
}

TEST_F(SearchStandin, ClassicListsTheWholeAccountThroughTheDaemon) {
    const StandinWorld::Result result =
        world.run("ExecuterPath",
                  {"-n", "-r", "-v", "-t", "--timeout=90", "--port=" + world.port(), "--progress",
                   "--block-size=30720", "alice@127.0.0.1::tessary/"},
                  {{"RSYNC_PASSWORD", kPassword}});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    QStringList names;
    for (const QString& line : QString::fromUtf8(result.output).split('\n')) {
        // Only bracketed lines are entries; the name is the fourth field, less its closing
        // bracket. The root appears as "." and folders end in a slash.
        if (line.startsWith('['))
            names << line.section("][", 3).chopped(1);
    }
    names.sort();
    EXPECT_EQ(names,
              (QStringList{".", "Users/", "Users/a/", "Users/a/Report.txt", "Users/a/report-old.doc",
                           "Users/a/reports/", "Users/a/reports/x.bin", "Users/b/", "Users/b/notes.txt"}));
    EXPECT_TRUE(result.output.contains("[-rw-r--r--][5]["));

    // The same arguments with another password, so the refusal can only come from the password.
    const StandinWorld::Result refused =
        world.run("ExecuterPath",
                  {"-n", "-r", "-v", "-t", "--timeout=90", "--port=" + world.port(), "--progress",
                   "--block-size=30720", "alice@127.0.0.1::tessary/"},
                  {{"RSYNC_PASSWORD", "wrong"}});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(refused.errors.isEmpty());
}

// The dry run names the account's entries the local folder lacks, relative to the folder, and
// writes nothing; a user who is not the account's storage user is refused.
TEST_F(SearchStandin, ClassicSyncListingNamesWhatTheLocalFolderLacks) {
    const QString local = world.path("local/Users/a");
    QDir().mkpath(local + "/reports");
    QFile kept(local + "/Report.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // The local copy is left empty while the stored one has 5 bytes. It must still be missing from
    // the listing, since --ignore-existing goes by presence and not by size, and its size of 0 at
    // the end shows that the run wrote nothing into it.
    kept.close();
    // The slash at the end of both folders makes rsync compare their contents, so names come out
    // relative to "a", as in "reports/x.bin". Each user gets the same password, which leaves the
    // user name as the only difference between the two runs.
    const auto sync = [&](const QString& user) {
        return world.run("ExecuterPath",
                         {"-v", "-r", "-z", "-t", "-n", "--ignore-existing", "--timeout=300",
                          "--port=" + world.port(), "--errlog-from=" + world.path("sync-errors.txt"),
                          user + "@127.0.0.1::tessary/Users/a/", local + "/"},
                         {{"RSYNC_PASSWORD", kPassword}});
    };
    const StandinWorld::Result result = sync("alice");
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty());
    const QStringList lines = QString::fromUtf8(result.output).split('\n');
    EXPECT_TRUE(lines.contains("report-old.doc")) << result.output.toStdString();
    // The local reports folder exists but is empty, so the file inside it is still named.
    EXPECT_TRUE(lines.contains("reports/x.bin")) << result.output.toStdString();
    EXPECT_FALSE(lines.contains("Report.txt"));
    EXPECT_TRUE(lines.contains(""));
    EXPECT_TRUE(result.output.contains("sent "));
    EXPECT_FALSE(QFileInfo::exists(local + "/report-old.doc"));
    EXPECT_EQ(QFileInfo(local + "/Report.txt").size(), 0);

    const StandinWorld::Result refused = sync("someone-else");
    EXPECT_NE(refused.exitCode, 0);
    // The refusal is looked for in the file given with --errlog-from, not in the error stream.
    EXPECT_TRUE(fileContents(world.path("sync-errors.txt")).contains("rsync error:"));
}

// A plain word is compared with an entry's own name and not its whole path: "/report" finds the
// folder reports/ but not reports/x.bin inside it. A wildcard at the root reaches files in both
// user folders, while a folder before it limits the hits to that folder. A search without hits
// still ends with exit code 0.
TEST_F(SearchStandin, OrkaMatchesByPatternCaseAndFolder) {
    const struct {
        const char* name;
        QStringList options;
        QString remote;
        QStringList hits;
    } cases[] = {
        {"plain, any case",
         {},
         "/report",
         {"/Users/a/Report.txt", "/Users/a/report-old.doc", "/Users/a/reports/"}},
        {"plain, case kept", {"--case"}, "/report", {"/Users/a/report-old.doc", "/Users/a/reports/"}},
        {"wildcard", {}, "/*.txt", {"/Users/a/Report.txt", "/Users/b/notes.txt"}},
        {"wildcard, case kept", {"--case"}, "/r*", {"/Users/a/report-old.doc", "/Users/a/reports/"}},
        {"below a folder", {}, "/Users/b/*", {"/Users/b/notes.txt"}},
        {"nothing", {}, "/zzz", {}},
    };
    for (const auto& test : cases) {
        // Names the case in a failure message. A failed ASSERT in the loop ends the whole test, so
        // later cases are then not run.
        SCOPED_TRACE(test.name);
        const StandinWorld::Result result = orka(test.options, test.remote);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(searchNames(result.output), test.hits);
    }
}

// A hit tells how many versions the file has: itself and the earlier ones kept beside it, which
// are never hits of their own, whatever the pattern.
TEST_F(SearchStandin, OrkaHitsCountTheKeptVersions) {
    writeStored("olga/Users/a/Report.txt_TSVER007", "1");
    writeStored("olga/Users/a/Report.txt_TSVER042", "12");
    writeStored("olga/Users/a/Report.txt_TSVER100", "123");
    for (const QString& pattern : {QStringLiteral("/Users/a/*"), QStringLiteral("/Users/a/*TSVER*")}) {
        SCOPED_TRACE(pattern.toStdString());
        const StandinWorld::Result result = orka({}, pattern);
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        QStringList versions;
        for (const QString& line : QString::fromUtf8(result.output).split('\n')) {
            const qsizetype name = line.indexOf("fname=\"");
            const qsizetype version = line.indexOf("file_ver=\"");
            // Both attributes must be on the line to make a row such as "/Users/a/Report.txt 4";
            // 10 is the length of file_ver=". A hit without a count adds no row, so the comparison
            // below fails for it.
            if (name >= 0 && version >= 0)
                versions << line.mid(name + 7, line.indexOf('"', name + 7) - name - 7) + " " +
                                line.mid(version + 10, line.indexOf('"', version + 10) - version - 10);
        }
        versions.sort();
        EXPECT_EQ(versions, pattern.contains("TSVER")
                                ? QStringList()
                                : QStringList({"/Users/a/Report.txt 4", "/Users/a/report-old.doc 1",
                                               "/Users/a/reports/ 1", "/Users/a/reports/x.bin 1"}));
    }
}

TEST_F(SearchStandin, OrkaTrashSearchReadsTheTrashAndFramesAnEmptyAnswerInFourParts) {
    const StandinWorld::Result empty = orka({"--trash"}, "//*");
    ASSERT_EQ(empty.exitCode, 0) << empty.errors.toStdString();
    // Four parts mean three line breaks in the answer, even though the account's data folder holds
    // files at this point.
    EXPECT_EQ(QString::fromUtf8(empty.output).split('\n').size(), 4) << empty.output.toStdString();

    writeStored("olga/Users/a/gone.txt", "g", "trash");
    const StandinWorld::Result full = orka({"--trash"}, "//*");
    ASSERT_EQ(full.exitCode, 0) << full.errors.toStdString();
    // One file in the trash also brings its parent folders as hits. None of the files in the data
    // folder may appear.
    EXPECT_EQ(searchNames(full.output), (QStringList{"/Users/", "/Users/a/", "/Users/a/gone.txt"}));
    EXPECT_TRUE(full.output.contains("in_trash=\"1\""));
}

// Two kinds of fault are told apart. The "try later" one ends with exit code 0 and puts its
// message in the output, so a caller can't rely on the exit code; the connection error ends with a
// failure code and a message in the errors.
TEST_F(SearchStandin, OrkaFaultsAnswerAsTheServiceDoes) {
    QVariantMap olga = world.orkaAccount(kPassword);
    olga["fault"] = "failed to retrieve the information. try later";
    olga["faultCount"] = 1;
    world.putAccount("olga", olga);
    const StandinWorld::Result later = orka({}, "/report");
    EXPECT_EQ(later.exitCode, 0);
    EXPECT_TRUE(later.output.contains("failed to retrieve the information. try later"));
    EXPECT_TRUE(searchNames(later.output).isEmpty());

    olga["fault"] = "nvorka error: connection reset by peer";
    // Without a count the fault doesn't run out, which the two runs below check. The changed map
    // takes effect only once it is put again.
    olga.remove("faultCount");
    world.putAccount("olga", olga);
    for (int run = 0; run < 2; ++run) {
        const StandinWorld::Result failed = orka({}, "/report");
        EXPECT_NE(failed.exitCode, 0);
        EXPECT_TRUE(failed.errors.contains("connection reset"));
    }
}

} // namespace
