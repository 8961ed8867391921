/*
 * Runs the classic and the Orka tool as the system starts them and checks what reaches the
 * storage, what is printed and which exit code comes back. A test builds a Fixture, makes source
 * files and a list, takes the arguments from an engine helper and hands them to world.run(). The
 * expect helpers then compare the stored files with the sources and the progress records with the
 * paths sent. The error file is shared by the runs of a test, and several tests rely on a new run
 * clearing it.
 */
#include "ProgressLines.h"
#include "StandinWorld.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The blank, both kinds of quote and the non-ASCII letters make a login fail if the password is
// split, unquoted or converted to a narrower encoding on its way through the environment.
const QString classicPassword = "pa ss'\"wörd";
const QString orkaPassword = "orka secret ü";

// Names a backup set really holds: blanks, brackets, quotes, a pipe and a backslash, a
// leading dash, non-ASCII letters and an emoji.
const QStringList awkwardNames{
    "home/alice/Documents/plain.txt",
    "home/alice/Documents/with  two blanks.txt",
    "home/alice/Documents/brackets [1] (2) {3}.txt",
    "home/alice/Documents/quotes 'single' \"double\".txt",
    "home/alice/Documents/Grüße 漢字 😀.txt",
    "home/alice/Documents/pipe|and\\back&amp;.txt",
    "home/alice/Documents/sub folder/-leading dash.txt",
    "home/alice/Documents/sub folder/<angle> & ampersand.txt",
};

// A plain struct and not a gtest fixture: each test builds its own. ASSERT macros cannot be used
// in a constructor, so the tests check world.started() themselves before going on.
struct Fixture {
    StandinWorld world;
    // The files that are expected to arrive, which need not be the whole list: the test with a
    // missing source lists two files and keeps one here.
    QStringList absolutePaths;
    // Empty until makeAwkwardFiles() or the test sets it. The engine helpers copy it into their
    // arguments, so set it before calling them.
    QString list;
    QString errorLog;
    QString cancelFile;
    QString throttleFile;

    Fixture() {
        world.putAccount("alice", world.classicAccount(classicPassword));
        world.putAccount("olga", world.orkaAccount(orkaPassword));
        errorLog = world.path("run/errors.txt");
        cancelFile = world.path("run/cancel.txt");
        throttleFile = world.path("run/NVThrottle.txt");
        // The error, cancel and throttle files are just paths so far. Their folder has to exist
        // before a test or the tool can write them.
        QDir().mkpath(world.path("run"));
    }

    // The size grows by 777 bytes per file, from 1000 for the first to 6439 for the eighth, and
    // the file's own name is added at the end. Content stored under the wrong name therefore
    // differs in length as well as in bytes.
    void makeAwkwardFiles() {
        int n = 0;
        for (const QString& name : awkwardNames)
            absolutePaths << world.makeFile(name, randomBytes(1000 + 777 * n++) + name.toUtf8());
        list = world.writeList("run/source.txt", absolutePaths);
    }

    QMap<QString, QString> classicEnvironment() const { return {{"RSYNC_PASSWORD", classicPassword}}; }
    // The daemon's environment holds both variables: the Orka tool must use its own.
    QMap<QString, QString> orkaEnvironment() const {
        // The wrong RSYNC_PASSWORD is there on purpose: a tool that read it would fail to log in,
        // so the successful Orka runs prove which variable is used.
        return {{"ORKA_PASSWORD", orkaPassword}, {"RSYNC_PASSWORD", "not this one"}};
    }

    // The daemon's classic engine, first start.
    QStringList classicEngine(const QString& destination) const {
        return world.classicEngineArguments(errorLog, list, destination);
    }

    // The application's classic engine one, which also gets the cancel file; the throttle
    // file is added by the callers that test it.
    QStringList applicationClassicEngine(const QString& destination) const {
        return {"--compress",
                "-v",
                "-t",
                "--inplace",
                "--bwlimit=32765",
                "--relative",
                "--timeout=900",
                "--port=" + world.port(),
                "--errlog-from=" + errorLog,
                "--progress",
                "--block-size=30720",
                "--files-from=" + list,
                "--chk-cancel=" + cancelFile,
                "/",
                destination};
    }

    // The daemon's Orka engine, first start.
    QStringList orkaEngine(const QString& destination, const QString& keyFile = QString()) const {
        // The key file is passed by the tests about private keys. The others leave it out and use
        // an account with the default key.
        return world.orkaEngineArguments(errorLog, throttleFile, cancelFile, list, destination, keyFile);
    }
};

// Turns "/home/alice/here.txt" into "home/alice/here.txt", the form used in the storage and in the
// progress records. It drops the first character without looking at it, so pass absolute paths.
QString withoutLeadingSlash(const QString& path) {
    return path.mid(1);
}

// The folder is joined by plain concatenation, so it must be empty or end with a slash:
// "MYMAC_MAC/" and "home/alice/here.txt" give the right path, "MYMAC_MAC" would not. The sources
// are read at the time of the call, so a file changed since the last run counts with its new
// content.
void expectStoredAsSent(const Fixture& fixture, const QString& user, const QString& folder) {
    for (const QString& path : fixture.absolutePaths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(fileContents(fixture.world.stored(user, folder + withoutLeadingSlash(path))),
                  fileContents(path));
    }
}

// Faults are checked before and after completed(), which catches those noted while reading the
// output and those noted while the records are gathered. The size check rules out records for
// other files. A path without a record gives an empty value and fails the comparison with the
// type.
void expectEveryFileCompletedAs(ProgressLines& lines, const QStringList& paths, const QString& type) {
    EXPECT_TRUE(lines.faults.isEmpty()) << lines.faults.join("\n").toStdString();
    const QMap<QString, QString> completed = lines.completed();
    EXPECT_TRUE(lines.faults.isEmpty()) << lines.faults.join("\n").toStdString();
    EXPECT_EQ(completed.size(), paths.size());
    for (const QString& path : paths)
        EXPECT_EQ(completed.value(withoutLeadingSlash(path)), type) << path.toStdString();
}

} // namespace

TEST(TransferTool, ClassicBackupStoresAwkwardNamesByteIdenticalAndReportsEachFileOnce) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    fixture.makeAwkwardFiles();
    // A leftover line from an earlier run. The error file must be empty after a good run, so the
    // tool has to clear it and not append to it.
    writeText(fixture.errorLog, "SFERROR: \"/old\",\"left over from an earlier run\"\n");

    const StandinWorld::Result first =
        fixture.world.run("SchedulerExecuterPath", fixture.classicEngine("alice@127.0.0.1::tessary"),
                          fixture.classicEnvironment());
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.toStdString();
    EXPECT_TRUE(fileContents(fixture.errorLog).isEmpty());
    expectStoredAsSent(fixture, "alice", QString());
    ProgressLines firstLines = ProgressLines::read(first.output, false);
    expectEveryFileCompletedAs(firstLines, fixture.absolutePaths, "FULL");

    // A second run finds everything in place; a changed file goes as an increment.
    const StandinWorld::Result second =
        fixture.world.run("SchedulerExecuterPath", fixture.classicEngine("alice@127.0.0.1::tessary"),
                          fixture.classicEnvironment());
    // Nothing has changed since the first run, so the records must still name each file but with
    // the type for one already in place.
    ProgressLines secondLines = ProgressLines::read(second.output, false);
    expectEveryFileCompletedAs(secondLines, fixture.absolutePaths, "FILE IN SYNC");

    // The new content is 5007 bytes, against 2554 plus the name before. The different length
    // matters, because rsync by default skips a file whose size and time are unchanged.
    writeText(fixture.absolutePaths.at(2), randomBytes(5000) + "changed");
    const StandinWorld::Result third =
        fixture.world.run("SchedulerExecuterPath", fixture.classicEngine("alice@127.0.0.1::tessary"),
                          fixture.classicEnvironment());
    EXPECT_EQ(third.exitCode, 0);
    ProgressLines thirdLines = ProgressLines::read(third.output, false);
    // Looks at the changed file alone. The check after it compares the whole set, this file
    // against its new content.
    EXPECT_EQ(thirdLines.completed().value(withoutLeadingSlash(fixture.absolutePaths.at(2))), "INCREMENTAL");
    expectStoredAsSent(fixture, "alice", QString());
}

TEST(TransferTool, OrkaBackupStoresAwkwardNamesByteIdenticalAndReportsEachFileOnce) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    fixture.makeAwkwardFiles();

    const StandinWorld::Result first = fixture.world.run(
        "ExecuterPathOrka", fixture.orkaEngine("olga@127.0.0.1::tessary/"), fixture.orkaEnvironment());
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.toStdString();
    expectStoredAsSent(fixture, "olga", QString());
    // The second argument tells the reader which tool wrote the output: true for Orka, false for
    // classic. It has to match the tool key used for the run.
    ProgressLines firstLines = ProgressLines::read(first.output, true);
    expectEveryFileCompletedAs(firstLines, fixture.absolutePaths, "FULL");

    const StandinWorld::Result second = fixture.world.run(
        "ExecuterPathOrka", fixture.orkaEngine("olga@127.0.0.1::tessary/"), fixture.orkaEnvironment());
    ProgressLines secondLines = ProgressLines::read(second.output, true);
    expectEveryFileCompletedAs(secondLines, fixture.absolutePaths, "FILE IN SYNC");
}

// The multiple-Mac folder arrives in the forms of a first start and of load sharing (with
// doubled slashes); either way the files land under that folder, and nothing is left beside.
TEST(TransferTool, DestinationFolderFormsOfFirstStartAndLoadSharingAgree) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    // The sources are made once and serve the four runs, and just the stored side is cleared
    // between them.
    fixture.makeAwkwardFiles();
    const struct {
        const char* key;
        QString destination;
        QString user;
    } cases[] = {
        {"SchedulerExecuterPath", "alice@127.0.0.1::tessary/MYMAC_MAC", "alice"},
        {"SchedulerExecuterPath", "alice@127.0.0.1::tessary//MYMAC_MAC/", "alice"},
        {"ExecuterPathOrka", "olga@127.0.0.1::tessary/MYMAC_MAC/", "olga"},
        {"ExecuterPathOrka", "olga@127.0.0.1::tessary//MYMAC_MAC//", "olga"},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.destination.toStdString());
        // Without this the second run for a user would find the files of the first already in
        // place, and a wrong destination form could pass on what the earlier one had stored.
        QDir(fixture.world.storage() + "/data/" + run.user).removeRecursively();
        const bool orka = QString(run.key).contains("Orka");
        const StandinWorld::Result result = fixture.world.run(
            run.key, orka ? fixture.orkaEngine(run.destination) : fixture.classicEngine(run.destination),
            orka ? fixture.orkaEnvironment() : fixture.classicEnvironment());
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        expectStoredAsSent(fixture, run.user, "MYMAC_MAC/");
        // The user's top level must hold that one folder and nothing else. A form that lost the
        // folder name would show up as "home" beside it.
        EXPECT_EQ(QDir(fixture.world.storage() + "/data/" + run.user)
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"MYMAC_MAC"});
    }
}

// A listed file that has gone is a failed file: it is named in the error file in the form
// the system counts, the run ends with the code-23 text, and the other files still arrive.
TEST(TransferTool, MissingListedSourceIsReportedAsAFailedFileAndTheRestArrives) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    const QString present = fixture.world.makeFile("home/alice/here.txt", "here");
    const QString missing = fixture.world.path("home/alice/gone away.txt");
    // Both paths go into the list for the tool, but just the present one is expected in the
    // storage.
    fixture.absolutePaths = {present};
    fixture.list = fixture.world.writeList("run/source.txt", {present, missing});

    const StandinWorld::Result classic =
        fixture.world.run("SchedulerExecuterPath", fixture.classicEngine("alice@127.0.0.1::tessary"),
                          fixture.classicEnvironment());
    EXPECT_EQ(classic.exitCode, 23);
    // The classic tool quotes the path and the reason, while the Orka tool below puts the path in
    // brackets after IOERROR. The two forms are not interchangeable for whoever counts failed
    // files.
    EXPECT_TRUE(fileContents(fixture.errorLog)
                    .contains("SFERROR: \"" + missing.toUtf8() + "\",\"No such file or directory\""));
    EXPECT_TRUE(classic.errors.contains("rsync error: some files could not be transferred (code 23)"));
    expectStoredAsSent(fixture, "alice", QString());

    const StandinWorld::Result orka = fixture.world.run(
        "ExecuterPathOrka", fixture.orkaEngine("olga@127.0.0.1::tessary/"), fixture.orkaEnvironment());
    EXPECT_EQ(orka.exitCode, 23);
    // Both runs write to the same error file. startsWith() therefore also requires that the
    // classic run's SFERROR line is gone.
    EXPECT_TRUE(fileContents(fixture.errorLog).startsWith("IOERROR [" + missing.toUtf8() + "], : "));
    EXPECT_TRUE(orka.errors.contains("nvorka error: some files could not be transferred"));
    expectStoredAsSent(fixture, "olga", QString());
}

// What the storage service refuses, with the texts the system classifies by. A refused run
// prints no record and stores nothing.
TEST(TransferTool, RefusesWhatTheServiceRefusesWithTheClassifiedTexts) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    fixture.makeAwkwardFiles();
    // The key file ends with a line break, while the accounts below hold "the right key" without
    // one.
    const QString key = fixture.world.makeFile("run/tskey.txt", "the right key\n");
    const QString wrongKey = fixture.world.makeFile("run/wrongkey.txt", "another key");
    const QString closedPort = QString::number(fixture.world.port().toInt() == 1 ? 2 : 1);

    // One refusal. The account change is laid over a fresh default account, and the arguments
    // function gets the tool's normal argument list and returns the one to run. A case can so
    // spell out just what differs from a run that works.
    struct Case {
        const char* name;
        bool orka;
        QVariantMap accountChange;
        QMap<QString, QString> environment;
        std::function<QStringList(QStringList)> arguments;
        QString expected;
        int exitCode;
    };
    const auto same = [](QStringList arguments) { return arguments; };
    // Matches a whole argument or an option by its name: the destination is found by equality,
    // "--port" by "--port=". The inner lambda captures copies, because it is kept in the table and
    // called long after this call has returned.
    const auto replaced = [](const QString& from, const QString& to) {
        return [from, to](QStringList arguments) {
            for (QString& argument : arguments) {
                if (argument == from || argument.startsWith(from + "="))
                    argument = to;
            }
            return arguments;
        };
    };
    // The extra option lands after the destination, so the tool must also reject an unknown option
    // in last place.
    const auto appended = [](const QString& extra) {
        return [extra](QStringList arguments) { return arguments << extra; };
    };
    const QMap<QString, QString> classicEnvironment = fixture.classicEnvironment();
    const QMap<QString, QString> orkaEnvironment = fixture.orkaEnvironment();
    const QString classicTarget = "alice@127.0.0.1::tessary";
    const QString orkaTarget = "olga@127.0.0.1::tessary/";
    // The exit codes follow the kind of refusal: 1 for usage or an unreadable list, 5 for login,
    // account state, protocol or module, 10 for the connection, 11 for the key and 23 for a path
    // that may not be written. A missing key, a wrong key and a key for an account without one
    // share the same text. The key cases ignore the arguments handed in and build the list anew,
    // since the key file is a parameter of orkaEngine().
    const std::vector<Case> cases{
        {"wrong password", false, {}, {{"RSYNC_PASSWORD", "wrong"}}, same, "@ERROR: password mismatch", 5},
        {"no password",
         false,
         {},
         {{"ORKA_PASSWORD", classicPassword}},
         same,
         "@ERROR: auth failed on module tessary",
         5},
        {"unknown user",
         false,
         {},
         classicEnvironment,
         replaced(classicTarget, "nobody@127.0.0.1::tessary"),
         "@ERROR: password mismatch",
         5},
        {"cancelled",
         false,
         {{"state", "cancelled"}},
         classicEnvironment,
         same,
         "@ERROR: account has been cancelled",
         5},
        {"expired",
         false,
         {{"state", "expired"}},
         classicEnvironment,
         same,
         "@ERROR: account has been expired",
         5},
        {"maintenance",
         false,
         {{"state", "maintenance"}},
         classicEnvironment,
         same,
         "account is under maintenance",
         5},
        {"protocol",
         false,
         {{"protocolMismatch", true}},
         classicEnvironment,
         same,
         "@ERROR: protocol version mismatch",
         5},
        {"module",
         false,
         {},
         classicEnvironment,
         replaced(classicTarget, "alice@127.0.0.1::tessarx"),
         "@ERROR: Unknown module 'tessarx'",
         5},
        {"snapshot write",
         false,
         {},
         classicEnvironment,
         replaced(classicTarget, "alice@127.0.0.1::tessary3"),
         "Permission denied",
         23},
        {"host",
         false,
         {},
         classicEnvironment,
         replaced(classicTarget, "alice@storage.invalid::tessary"),
         "nodename nor servname provided, or not known",
         10},
        {"escape",
         false,
         {},
         classicEnvironment,
         replaced(classicTarget, "alice@127.0.0.1::tessary/a/../../bob"),
         "Permission denied",
         23},
        {"closed port",
         false,
         {},
         classicEnvironment,
         replaced("--port", "--port=" + closedPort),
         "Connection refused",
         10},
        {"unknown option",
         false,
         {},
         classicEnvironment,
         appended("--xml-output"),
         "rsync: --xml-output: unknown option",
         1},
        {"list missing",
         false,
         {},
         classicEnvironment,
         replaced("--files-from", "--files-from=/nonexistent/list.txt"),
         "failed to open files-from file /nonexistent/list.txt",
         1},
        {"orka uses its own variable",
         true,
         {},
         {{"RSYNC_PASSWORD", orkaPassword}},
         same,
         "@ERROR: auth failed on module tessary",
         5},
        {"orka wrong password",
         true,
         {},
         {{"ORKA_PASSWORD", classicPassword}},
         same,
         "@ERROR: password mismatch",
         5},
        {"orka classic option", true, {}, orkaEnvironment, appended("-z"), "nvorka: -z: unknown option", 1},
        {"orka maintenance",
         true,
         {{"state", "maintenance"}},
         orkaEnvironment,
         same,
         "account is under maintenance",
         5},
        {"orka through a tunnel",
         true,
         {},
         orkaEnvironment,
         replaced(orkaTarget, "olga@localhost::tessary/"),
         "nodename nor servname provided, or not known",
         10},
        {"orka on a classic account",
         true,
         {},
         {{"ORKA_PASSWORD", classicPassword}},
         replaced(orkaTarget, "alice@127.0.0.1::tessary/"),
         "@ERROR: unauthorized user",
         5},
        {"orka key missing",
         true,
         {{"privateKey", "the right key"}},
         orkaEnvironment,
         same,
         "encryption verification failed",
         11},
        {"orka key wrong",
         true,
         {{"privateKey", "the right key"}},
         orkaEnvironment,
         [&](QStringList) { return fixture.orkaEngine(orkaTarget, wrongKey); },
         "encryption verification failed",
         11},
        {"orka key for a default-key account",
         true,
         {},
         orkaEnvironment,
         [&](QStringList) { return fixture.orkaEngine(orkaTarget, key); },
         "encryption verification failed",
         11},
    };
    for (const Case& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const QString user = refusal.orka ? "olga" : "alice";
        QVariantMap account = refusal.orka ? fixture.world.orkaAccount(orkaPassword)
                                           : fixture.world.classicAccount(classicPassword);
        // insert() replaces an entry that exists and adds one that does not, so the same loop can
        // change the state and give the account a private key.
        for (auto it = refusal.accountChange.cbegin(); it != refusal.accountChange.cend(); ++it)
            account.insert(it.key(), it.value());
        fixture.world.putAccount(user, account);
        const QStringList arguments = refusal.arguments(refusal.orka ? fixture.orkaEngine(orkaTarget)
                                                                     : fixture.classicEngine(classicTarget));
        const StandinWorld::Result result = fixture.world.run(
            refusal.orka ? "ExecuterPathOrka" : "SchedulerExecuterPath", arguments, refusal.environment);
        EXPECT_TRUE(result.errors.contains(refusal.expected.toUtf8())) << result.errors.toStdString();
        EXPECT_EQ(result.exitCode, refusal.exitCode);
        // A refused run must not look like a partly successful one, so even a single progress
        // record on standard output is wrong here.
        EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
        // Covers the data of both accounts and is not cleared between cases. If one case stores
        // something, the ones after it fail here too, so look at the first failure.
        EXPECT_EQ(bytesUnder(fixture.world.storage() + "/data"), 0);
        // Puts the default account back, because a later case may log in as a user other than the
        // one it sets up. The case of Orka on a classic account sets up olga but connects as
        // alice, who must not still be in the state of an earlier classic case.
        fixture.world.putAccount(user, refusal.orka ? fixture.world.orkaAccount(orkaPassword)
                                                    : fixture.world.classicAccount(classicPassword));
    }
}

TEST(TransferTool, OrkaPrivateKeyAccountAcceptsItsOwnKey) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    fixture.makeAwkwardFiles();
    QVariantMap account = fixture.world.orkaAccount(orkaPassword);
    // The account holds the key without a line break and the file below ends with one, so the keys
    // match only if the line end is ignored. The "ü" also requires both sides to use the same
    // encoding.
    account.insert("privateKey", "my own key ü");
    fixture.world.putAccount("olga", account);
    const QString key = fixture.world.makeFile("run/tskey.txt", "my own key ü\n");

    const StandinWorld::Result result = fixture.world.run(
        "ExecuterPathOrka", fixture.orkaEngine("olga@127.0.0.1::tessary/", key), fixture.orkaEnvironment());
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty());
    expectStoredAsSent(fixture, "olga", QString());
}

// Session records, machine details, attribute lists and thumbnails go up as upload jobs: a
// source folder and a list of paths relative to it, into a folder of the account.
TEST(TransferTool, UploadJobsStoreTheListRelativeToTheSourceFolder) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    const QString temporary = fixture.world.path("tmp/TEMP1/");
    fixture.world.makeFile("tmp/TEMP1/Folder Word/2024-05-01.xml", "<records>one</records>");
    fixture.world.makeFile("tmp/TEMP1/Folder Word/log/backup.txt", "log line");
    // The entries start with a slash but are relative to the source folder: "/Folder
    // Word/log/backup.txt" means that path below tmp/TEMP1/ and ends up as "Folder
    // Word/log/backup.txt" in the destination folder.
    const QString list = fixture.world.writeList(
        "tmp/TEMP1/BAckup_01.txt", {"/Folder Word/2024-05-01.xml", "/Folder Word/log/backup.txt"});
    // Lies in the source folder, as the list does. Neither is named in the list, so neither is
    // part of the upload.
    const QString errors = fixture.world.path("tmp/TEMP1/errors.txt");

    const QStringList classic{"--relative",
                              "-z",
                              "--compress",
                              "-v",
                              "-t",
                              "--inplace",
                              "--bwlimit=32765",
                              "--timeout=900",
                              "--port=" + fixture.world.port(),
                              "--errlog-from=" + errors,
                              "--progress",
                              "--block-size=30720",
                              "--files-from=" + list,
                              temporary,
                              "alice@127.0.0.1::tessary/backup_restore_logs_do_not_delete/"};
    const QStringList orka{"--backup-log",
                           "--relative",
                           "--timeout=90",
                           "--port=443",
                           "--errlog-from=" + errors,
                           "--thumbnail",
                           "--proxy=",
                           "--temp=" + fixture.world.path("tmp/TEMP1"),
                           "--files-from=" + list,
                           temporary,
                           "olga@127.0.0.1::tessary/backup_restore_logs_do_not_delete/"};
    const struct {
        const char* key;
        QStringList arguments;
        QMap<QString, QString> environment;
        QString user;
    } jobs[] = {{"ExecuterPath", classic, fixture.classicEnvironment(), "alice"},
                {"ExecuterPathOrka", orka, fixture.orkaEnvironment(), "olga"}};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.key);
        const StandinWorld::Result result = fixture.world.run(job.key, job.arguments, job.environment);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
        // The words of the folder name are separated by a blank, so this lookup also fails if a
        // list entry was split there.
        const QString folder =
            fixture.world.stored(job.user, "backup_restore_logs_do_not_delete/Folder Word");
        EXPECT_EQ(fileContents(folder + "/2024-05-01.xml"), "<records>one</records>");
        EXPECT_EQ(fileContents(folder + "/log/backup.txt"), "log line");
    }

    // The classic tool has no such option: it refuses, as the real one would.
    const StandinWorld::Result refused = fixture.world.run(
        "ExecuterPath", QStringList(classic) << "--backup-log", fixture.classicEnvironment());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains("rsync: --backup-log: unknown option"));
}

// The daemon runs the login check through a shell with only standard output kept, so every
// result and the closing "_exit_cleanup(code=" line are on standard output.
TEST(TransferTool, LoginCheckPrintsItsResultOnStandardOutput) {
    Fixture fixture;
    ASSERT_TRUE(fixture.world.started());
    // The first three rows vary the account with the right port. The last has a working account
    // and a port that refuses, which sets a failed connection (code 10) apart from a refused login
    // (code 5).
    const struct {
        const char* state;
        QString port;
        QString expected;
        QString exitLine;
    } cases[] = {
        {"active", fixture.world.port(), QString(), "_exit_cleanup(code=0, "},
        {"cancelled", fixture.world.port(), "@ERROR: account has been cancelled", "_exit_cleanup(code=5, "},
        {"maintenance", fixture.world.port(), "account is under maintenance", "_exit_cleanup(code=5, "},
        {"active", "1", "Connection refused", "_exit_cleanup(code=10, "},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(std::string(check.state) + " " + check.port.toStdString());
        QVariantMap account = fixture.world.classicAccount(classicPassword);
        // Replaces the state for this check alone. The account is built anew in each round, so
        // nothing carries over from the row before.
        account.insert("state", check.state);
        fixture.world.putAccount("alice", account);
        const StandinWorld::Result result = fixture.world.run(
            "SchedulerExecuterPath",
            {"-n", "-vvv", "-t", "-z", "--timeout=60", "--port=" + check.port, "alice@127.0.0.1::tessary"},
            fixture.classicEnvironment());
        // Holds for the failing rows too: the shell drops standard error, so a message sent there
        // would be lost to the daemon.
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
        // The active row expects no text, and contains() is true for an empty one. For that row
        // the exit line below is the real check.
        EXPECT_TRUE(result.output.contains(check.expected.toUtf8())) << result.output.toStdString();
        const QList<QByteArray> lines = result.output.split('\n');
        const auto exitLine = std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
            return line.startsWith("_exit_cleanup");
        });
        // Has to be fatal, because the next line dereferences the iterator and there is nothing to
        // read if no line matched.
        ASSERT_NE(exitLine, lines.cend()) << result.output.toStdString();
        // Only the start of the line is compared, as the rest is free to vary. The comma after the
        // number belongs to the expected text: without it "code=1" would also match "code=10".
        EXPECT_TRUE(exitLine->startsWith(check.exitLine.toUtf8())) << result.output.toStdString();
    }
}
