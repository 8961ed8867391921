// The record that sums up a run for the account's log folder: its status rule, its content and
// its frame, which the account's web site reads as XML.
#include "RunReport.h"

#include <QTimeZone>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

// These words are looked for inside the final message, not compared with the whole of it: "Restore
// canceled!" is a failure through "canceled". "network Error" holds none of them; its content
// instead carries "Unable to establish connection with the server.", which holds the last word.
const QStringList kFailureWords = {"canceled", "Connection Failed", "under maintenance", "Quota Exceeded",
                                   "Unable to establish connection"};

// Builds a restore run that each test then adjusts. The three counts are plain ints in the order
// total, success, failure, so a swapped pair still compiles. Quota, left-out count and session
// file keep their defaults unless a test sets them.
RunReport::Run run(const QString& message, int total, int success, int failure) {
    RunReport::Run run;
    // A fixed UTC moment lets the tests compare literal text: it shows up as 09:26:53 PM in the
    // content's end time and as 21:26:53 in the record's DateTime.
    run.now = QDateTime(QDate(2026, 3, 14), QTime(21, 26, 53), QTimeZone::utc());
    run.userName = "user@example.com";
    run.computerName = "Desk";
    run.message = message;
    run.failureWords = kFailureWords;
    run.kind = RunReport::Kind::Restore;
    run.optype = "Interactive Restore";
    run.startTime = "03/14/2026 09:20:00 PM";
    run.totalFileCount = total;
    run.successCount = success;
    run.failureCount = failure;
    return run;
}

// The record's elements by name, read as XML; empty when it does not parse.
std::map<QString, QString> elements(const QString& record) {
    // Keyed by name, so a repeated element overwrites the earlier one and count() can give no more
    // than 1.
    std::map<QString, QString> found;
    QXmlStreamReader reader(record);
    while (!reader.atEnd()) {
        reader.readNext();
        // The root is skipped because readElementText() raises an error when it meets a child
        // element. For the flat elements below it, the call returns the unescaped text and moves
        // the reader to the end tag.
        if (reader.isStartElement() && reader.name() != QLatin1String("record"))
            found[reader.name().toString()] = reader.readElementText();
    }
    // A parse error also ends the loop, possibly with some elements already found. Dropping them
    // keeps a half-read record from passing as a good one.
    return reader.hasError() ? std::map<QString, QString>{} : found;
}

// Failures up to 5 % of the total still give "Success*": 5 of 100 does, 6 of 100 is a "Failure".
// The in-sync number is what remains of the total, 120 - 100 - 0 = 20. Its line is absent when the
// rest is 0 (100 - 97 - 3) or negative (3 - 5), and also after a cancel, where the 6 files left
// over were simply not reached.
TEST(RunReport, StatusAndContentFollowTheCountsAndTheFinalMessage) {
    const struct {
        const char* name;
        RunReport::Run run;
        QString status;
        QStringList contentHas;
        QStringList contentLacks;
    } cases[] = {
        {"3 of 100 failed",
         run("Restore completed", 100, 97, 3),
         "Success*",
         {"Number of files restored now: 97 file(s)!!!", "Number of files not transferred: 3  file(s)"},
         {"in sync"}},
        {"exactly 5 %", run("Restore completed", 100, 95, 5), "Success*", {}, {}},
        {"6 of 100 failed", run("Restore completed", 100, 94, 6), "Failure", {}, {}},
        {"none failed",
         run("Restore completed", 120, 100, 0),
         "Success",
         {"Number of files considered for restore: 120 file(s)!!!",
          "Number of files found to be in sync: 20 file(s).!!!"},
         {"not transferred"}},
        {"network error",
         run("network Error", 10, 10, 0),
         "Failure",
         {"!!! Unable to establish connection with the server.!!!"},
         {"network Error"}},
        {"cancelled", run("Restore canceled!", 10, 4, 0), "Failure", {}, {"in sync"}},
        {"more in sync than counted", run("Restore completed", 3, 5, 0), "Success", {}, {"in sync"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(RunReport::status(test.run), test.status);
        const QString content = RunReport::content(test.run);
        EXPECT_TRUE(content.startsWith("Ref : Username - user@example.com!!!Computer Name : Desk!!!"))
            << content.toStdString();
        // The start time is passed through as the text given, while the end time is formatted from
        // the run's now.
        EXPECT_TRUE(content.contains("!!!Restore Start Time : 03/14/2026 09:20:00 PM!!!Restore End Time : "
                                     "03/14/2026 09:26:53 PM!!!"))
            << content.toStdString();
        for (const QString& text : test.contentHas)
            EXPECT_TRUE(content.contains(text)) << content.toStdString();
        for (const QString& text : test.contentLacks)
            EXPECT_FALSE(content.contains(text)) << content.toStdString();
    }
}

// The outcome class weighs the files that failed against those sent or found in sync; what the
// walk left out (links, pipes, names a list cannot carry) is no failed file, but no full success.
TEST(RunReport, TheOutcomeClassWeighsFailuresAgainstFilesSentOrInSyncAndLeftOutItemsAsAnAsterisk) {
    // The share is failed / (failed + sent + inSync): 1 of 20 is 5 % and gives 1, 1 of 19 is about
    // 5.3 % and gives 2. Left-out items stay out of the divisor, so 3 failed beside 100 links is
    // still 2. A negative count weighs as 0: with sent = -40 the share is 1 of 20, not 1 of -20.
    // The designated initializers must follow the order in which Files declares its members.
    const struct {
        const char* name;
        RunReport::Files files;
        int status;
    } cases[] = {
        {"nothing at all", {}, 0},
        {"all sent", {.sent = 50}, 0},
        {"all in sync", {.inSync = 5987}, 0},
        {"unchanged set with links", {.inSync = 5987, .leftOut = 91}, 1},
        {"first run with links", {.sent = 5987, .leftOut = 91}, 1},
        {"only links", {.leftOut = 3}, 1},
        {"1 failed of 20 sent", {.failed = 1, .sent = 19}, 1},
        {"1 failed of 19 sent", {.failed = 1, .sent = 18}, 2},
        {"1 failed, 19 in sync", {.failed = 1, .inSync = 19}, 1},
        {"1 failed, 9 sent, 10 in sync", {.failed = 1, .sent = 9, .inSync = 10}, 1},
        {"1 failed, 18 in sync", {.failed = 1, .inSync = 18}, 2},
        {"3 failed, nothing else", {.failed = 3}, 2},
        {"3 failed, links", {.failed = 3, .leftOut = 100}, 2},
        {"negative counts", {.failed = 1, .sent = -40, .inSync = 19}, 1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(RunReport::operationStatus(test.files), test.status) << test.name;
}

// The record of an unchanged set's run with links: every listed file in sync, the links counted on
// their own line, the status a success with its asterisk.
TEST(RunReport, ARunThatLeftItemsOutIsASuccessWithAnAsteriskAndSaysHowManyItWas) {
    // Nothing sent and nothing failed, so all 5987 listed files come out as in sync; the 91 links
    // are not part of that total.
    RunReport::Run unchanged = run("Backup completed successfully*.", 5987, 0, 0);
    unchanged.kind = RunReport::Kind::Backup;
    unchanged.leftOutCount = 91;
    EXPECT_EQ(RunReport::status(unchanged), "Success*");
    const QString content = RunReport::content(unchanged);
    EXPECT_TRUE(content.contains("Number of files found to be in sync: 5987 file(s).!!!"))
        << content.toStdString();
    EXPECT_TRUE(
        content.contains("not considered for backup (links, special files, names a list cannot carry): "
                         "91 item(s).!!!"))
        << content.toStdString();
    EXPECT_FALSE(content.contains("not transferred")) << content.toStdString();
    // The message still ends in "*.", yet the status loses its asterisk: it comes from the
    // left-out count, not from the message text.
    unchanged.leftOutCount = 0;
    EXPECT_EQ(RunReport::status(unchanged), "Success");
}

TEST(RunReport, BackupCountLinesSayBackup) {
    RunReport::Run backup = run("Backup completed", 10, 9, 1);
    backup.kind = RunReport::Kind::Backup;
    const QString content = RunReport::content(backup);
    EXPECT_TRUE(content.contains("!!!Backup Start Time : ")) << content.toStdString();
    EXPECT_TRUE(content.contains("Number of files considered for backup: 10 file(s)!!!"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("Number of files backed up now: 9 file(s)!!!")) << content.toStdString();
}

// Markup characters go into the message, both names and the file path, and must come back
// unchanged after parsing, which shows that each value is escaped once and not twice.
TEST(RunReport, RecordParsesAsXmlWhateverTheNamesHold) {
    RunReport::Run hostile = run("Restore completed <done> & more", 2, 2, 0);
    hostile.computerName = "Tom & Jerry's <Mac>";
    hostile.userName = "a<b>&c";
    hostile.operationSessionFile = "/home/u/.norvane/Session/Restore_2026-03-14 & <x>.txt";
    const QString record = RunReport::record(hostile);
    EXPECT_TRUE(record.startsWith("<record><DateTime>2026-03-14 21:26:53</DateTime>"))
        << record.toStdString();
    EXPECT_TRUE(record.endsWith("        \n</record>        \n")) << record.toStdString();
    const auto found = elements(record);
    // Stops here on an unreadable record, since at() on an empty map would throw.
    ASSERT_FALSE(found.empty()) << record.toStdString();
    EXPECT_EQ(found.at("uname"), "a<b>&c");
    EXPECT_EQ(found.at("status"), "Success");
    EXPECT_TRUE(found.at("content").contains("Computer Name : Tom & Jerry's <Mac>!!!"));
    EXPECT_EQ(found.at("optype"), "Interactive Restore");
    // Only the file name is reported, without the folders before it.
    EXPECT_EQ(found.at("lpath"), "Restore_2026-03-14 & <x>.txt");
}

// With the text, the quota notice is the whole content, without the usual user and time lines. The
// status is still "Failure" because the message matches a failure word, and "No File" stands in
// lpath because no session file is set.
TEST(RunReport, QuotaReplacesOrDropsTheContent) {
    const struct {
        const char* name;
        RunReport::Quota quota;
        QString optype;
        bool hasContent;
        bool hasOptype;
    } cases[] = {
        {"with the 2 GB flag", RunReport::Quota::ExceededWithText, "Interactive Backup", true, true},
        {"without it", RunReport::Quota::ExceededSilent, "", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RunReport::Run full = run("Quota Exceeded", 10, 2, 0);
        full.quota = test.quota;
        full.optype = test.optype;
        const auto found = elements(RunReport::record(full));
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.count("content"), test.hasContent ? 1u : 0u);
        EXPECT_EQ(found.count("optype"), test.hasOptype ? 1u : 0u);
        EXPECT_EQ(found.at("status"), "Failure");
        EXPECT_EQ(found.at("lpath"), "No File");
        if (test.hasContent) {
            EXPECT_EQ(found.at("content"),
                      "You have exceeded the allocated quota limit. For further backups you "
                      "have to upgrade your account.");
        }
    }
}

// The first name wins whenever it is not empty, and "_MAC" is cut from whichever is used. A name
// that is empty after the cut, is ".." or holds a slash gives an empty result; "a/b_MAC" does not
// fall back to DESK.
TEST(RunReport, UploadFolderIsOneFolderWithoutTheMacSuffix) {
    const struct {
        QString multiple;
        QString computer;
        QString folder;
    } cases[] = {
        {"", "DESK_MAC", "DESK"},
        {"STUDIO_MAC", "DESK_MAC", "STUDIO"},
        {"STUDIO", "DESK_MAC", "STUDIO"},
        {"", "_MAC", ""},
        {"", "..", ""},
        {"a/b_MAC", "DESK_MAC", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(RunReport::uploadFolderName(test.multiple, test.computer), test.folder)
            << test.multiple.toStdString() << " " << test.computer.toStdString();
    }
    // Both folder functions end their result with a slash, and timeStampFile is given such a path.
    EXPECT_EQ(RunReport::localFolder("/home/u/.norvane", "DESK"), "/home/u/.norvane/SessionUpload/DESK/");
    EXPECT_EQ(RunReport::accountFolder("DESK"), "/backup_restore_logs_do_not_delete/DESK/");
    EXPECT_EQ(RunReport::timeStampFile("/r/SessionUpload/DESK/"), "/r/SessionUpload/DESK/BackupTime.txt");
}

} // namespace
