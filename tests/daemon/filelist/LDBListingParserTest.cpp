/*
 * Tests the parser that turns the text of a recursive folder listing into file records. The text
 * goes through parseInChunks, which feeds it in pieces of a given size, collects the batches from
 * the callback and copies the parser's verdicts into a Parsed. Since a chunk may end inside a line
 * or a character, many tests use tiny chunks or compare several sizes. The others cover folder
 * headers, malformed lines, batching, a callback that fails and lines beyond the length limit.
 */
#include "LDBListingParser.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

// What a parse handed on, in order, and how it judged the text.
struct Parsed {
    QList<LDBListingParser::Record> records;
    qint64 badLines = 0;
    bool isListing = false;
    bool isInvalidAccount = false;
    QStringList samples;
    int batches = 0;
};

// The callback appends to parsed by reference, so the records keep their order across batches. For
// an empty text the loop does not run and the parser sees nothing but the closing empty read.
Parsed parseInChunks(const QByteArray& text, qsizetype chunkSize, qsizetype batchSize = 1000) {
    Parsed parsed;
    LDBListingParser parser(
        [&parsed](const QList<LDBListingParser::Record>& batch) {
            parsed.records += batch;
            ++parsed.batches;
            return true;
        },
        batchSize);
    for (qsizetype at = 0; at < text.size(); at += chunkSize)
        EXPECT_TRUE(parser.didReadData(QByteArrayView(text).sliced(at, qMin(chunkSize, text.size() - at))));
    // An empty read marks the end of the input. It has to come before the results are read,
    // because a last, partly filled batch is still waiting in the parser.
    EXPECT_TRUE(parser.didReadData(QByteArrayView()));
    parsed.badLines = parser.badLineCount();
    parsed.isListing = parser.isListing();
    parsed.isInvalidAccount = parser.isInvalidAccount();
    parsed.samples = parser.badLineSamples();
    return parsed;
}

QStringList pathsOf(const Parsed& parsed) {
    QStringList paths;
    for (const LDBListingParser::Record& record : parsed.records)
        paths << record.path;
    return paths;
}

// The name goes in unescaped, so callers can place line ends, backslashes or invalid bytes in it.
QByteArray entry(const QByteArray& name, qint64 size = 1234) {
    return "-rw-r--r-- 1 alice staff " + QByteArray::number(size) + " 2012-01-05 10:00:00.000000000 +0000 " +
           name + "\n";
}

const QByteArray kRoot = "/srv/acct/u/alice:\n";
const QByteArray kDocuments = "/srv/acct/u/alice/Documents:\n";

} // namespace

TEST(LDBListingParser, FolderHeadersKeepTheComponentsBelowTheAccount) {
    // The first four components and the closing colon are cut off:
    // /srv/acct/u/alice/Documents/Work: gives /Documents/Work. With four components or fewer the
    // result is the root folder.
    EXPECT_EQ(LDBListingParser::folderForHeader("/srv/acct/u/alice/Documents/Work:"), "/Documents/Work");
    EXPECT_EQ(LDBListingParser::folderForHeader("/srv/acct/u/alice/Documents:"), "/Documents");
    EXPECT_EQ(LDBListingParser::folderForHeader("/srv/acct/u/alice:"), "/");
    EXPECT_EQ(LDBListingParser::folderForHeader("/a:"), "/");
}

TEST(LDBListingParser, FileLinesBecomeRecordsWithTheirNamesAsTheyStand) {
    // The total line and the folder line give neither a record nor a bad line. In the last entry
    // the zone field reads +0000glued, so its first five characters are the zone and the rest
    // begins the name, blanks included.
    const QByteArray text =
        kRoot + "total 8\n" + entry("top.txt", 5) +
        "drwxr-xr-x 2 alice staff 4096 2012-01-05 10:00:00.000000000 +0000 Documents\n\n" + kDocuments +
        entry("two  blanks.txt") + entry("it's + & # % é 日本.txt", 77) +
        // A zone field longer than five characters carries the name's start.
        "-rw-r--r-- 1 alice staff 9 2012-01-06 11:00:00.000000000 +0000glued name\n";
    const Parsed parsed = parseInChunks(text, text.size());
    ASSERT_EQ(parsed.records.size(), 4);
    EXPECT_EQ(pathsOf(parsed), (QStringList{"/top.txt", "/Documents/two  blanks.txt",
                                            QString::fromUtf8("/Documents/it's + & # % é 日本.txt"),
                                            "/Documents/glued name"}));
    EXPECT_EQ(parsed.records.at(0).size, 5);
    EXPECT_EQ(parsed.records.at(0).date, "2012-01-05");
    EXPECT_EQ(parsed.records.at(2).size, 77);
    EXPECT_EQ(parsed.badLines, 0);
    EXPECT_TRUE(parsed.isListing);
}

TEST(LDBListingParser, TheAccountsLogFolderGivesNoRecords) {
    // The skip ends with the next header: b.txt under Documents is a record again, while the entry
    // in the log folder's MAC subfolder is dropped.
    const QByteArray text = kRoot + entry("a.txt") +
                            "\n/srv/acct/u/alice/backup_restore_logs_do_not_delete/MAC:\n" +
                            entry("12-01-2026.xml") + "\n" + kDocuments + entry("b.txt");
    EXPECT_EQ(pathsOf(parseInChunks(text, 7)), (QStringList{"/a.txt", "/Documents/b.txt"}));
}

// Whatever the chunk boundaries, every line is read once and whole: a block, a line and a
// character of three bytes cut between two chunks give the same records as one chunk.
TEST(LDBListingParser, ChunkBoundariesNeverCutOrRepeatARecord) {
    QByteArray text = kRoot;
    for (int i = 0; i < 400; ++i)
        text += entry(QString::fromUtf8("file %1 日本語.txt").arg(i).toUtf8());
    for (int folder = 0; folder < 30; ++folder) {
        text += "\n/srv/acct/u/alice/F" + QByteArray::number(folder) + ":\n";
        for (int i = 0; i < 20; ++i)
            text += entry(QString::fromUtf8("ä%1").arg(i).toUtf8());
    }
    const Parsed whole = parseInChunks(text, text.size());
    // Checking the count first, 400 files in the root and 30 folders of 20, makes the one-chunk
    // parse a sound yardstick for the other sizes.
    ASSERT_EQ(whole.records.size(), 400 + 30 * 20);
    // The 16384-byte chunk of the reader, and sizes that cut inside characters and blank lines.
    for (qsizetype chunk : {16384, 16383, 4096, 1000, 97, 13, 2, 1}) {
        const Parsed parsed = parseInChunks(text, chunk);
        EXPECT_EQ(pathsOf(parsed), pathsOf(whole)) << "chunks of " << chunk;
        EXPECT_EQ(parsed.badLines, 0) << "chunks of " << chunk;
    }
}

TEST(LDBListingParser, ABlockSplitAtTheChunkBoundaryIsWrittenOnce) {
    QByteArray text = kRoot;
    while (text.size() < 16384 - 40)
        text += entry("padding " + QByteArray::number(text.size()));
    // The next block's header and first file run across byte 16384, and "é" of the file name
    // sits on the boundary itself.
    text += "\n" + kDocuments;
    QByteArray line = entry("x");
    const qsizetype nameOffset = 16384 - text.size() - (line.size() - 2);
    text += "-rw-r--r-- 1 alice staff 1 2012-01-05 10:00:00.000000000 +0000 " +
            QByteArray(qMax<qsizetype>(0, nameOffset), 'n') + QString::fromUtf8("é.txt\n").toUtf8();
    const Parsed parsed = parseInChunks(text, 16384);
    ASSERT_FALSE(parsed.records.isEmpty());
    EXPECT_TRUE(parsed.records.last().path.startsWith("/Documents/"));
    EXPECT_TRUE(parsed.records.last().path.endsWith(QString::fromUtf8("é.txt")));
    // A header lost at the boundary would put the file in the wrong folder, and a line read twice
    // would give two matches.
    EXPECT_EQ(pathsOf(parsed).filter("/Documents/").size(), 1);
    EXPECT_EQ(pathsOf(parsed), pathsOf(parseInChunks(text, text.size())));
}

TEST(LDBListingParser, AnInvalidByteCostsOnlyItsOwnLine) {
    QByteArray text = kRoot + entry("before.txt");
    // The bytes 0xff and 0xfe do not occur in valid UTF-8. The line is the third of the text,
    // after the header and before.txt, and samples number lines from 1.
    text += entry("bad \xff\xfe name.txt");
    text += entry("after.txt") + "\n" + kDocuments + entry("later.txt");
    const Parsed parsed = parseInChunks(text, 5);
    EXPECT_EQ(pathsOf(parsed), (QStringList{"/before.txt", "/after.txt", "/Documents/later.txt"}));
    EXPECT_EQ(parsed.badLines, 1);
    ASSERT_EQ(parsed.samples.size(), 1);
    EXPECT_TRUE(parsed.samples.first().startsWith("line 3:")) << parsed.samples.first().toStdString();
}

struct BadInputCase {
    const char* name;
    QByteArray text;
    QStringList paths;
    qint64 badLines;
    bool isListing;
    bool isInvalidAccount;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of the object's raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class LDBListingParserBadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(LDBListingParserBadInput, KeepsWhatParsesAndCountsTheRest) {
    const BadInputCase& c = GetParam();
    const Parsed parsed = parseInChunks(c.text, 3);
    EXPECT_EQ(pathsOf(parsed), c.paths);
    EXPECT_EQ(parsed.badLines, c.badLines);
    EXPECT_EQ(parsed.isListing, c.isListing);
    EXPECT_EQ(parsed.isInvalidAccount, c.isInvalidAccount);
}

// Bad lines do not stop the parse: ShortLines counts two and still yields /ok. After a line that
// should have been a header but is none, the orphan entry is not credited to the folder before it.
// HtmlPage has an entry-like line but no folder header, so it gives no record and is no listing.
// EmptyAccount has the header and is a listing without files. The lambda at the end supplies the
// test names, which must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LDBListingParserBadInput,
    testing::Values(
        BadInputCase{"ShortLines",
                     kRoot + "-rw-r--r-- 1 alice\n-rw-r--r-- 1 alice staff 12 2012-01-05 10:00:00\n" +
                         entry("ok"),
                     {"/ok"},
                     2,
                     true,
                     false},
        BadInputCase{"SizeThatIsNoNumber",
                     kRoot + "-rw-r--r-- 1 alice staff 1x2 2012-01-05 10:00:00.000000000 +0000 a\n" +
                         entry("ok"),
                     {"/ok"},
                     1,
                     true,
                     false},
        BadInputCase{"NameWithABackslash", kRoot + entry("a\\b") + entry("ok"), {"/ok"}, 1, true, false},
        // A line end inside a name leaves its tail on a line of its own, which is no entry.
        BadInputCase{"NameWithALineEnd",
                     kRoot + entry("first\nsecond") + entry("ok"),
                     {"/first", "/ok"},
                     0,
                     true,
                     false},
        BadInputCase{"DuplicateEntriesAreBothHandedOn",
                     kRoot + entry("twice") + entry("twice"),
                     {"/twice", "/twice"},
                     0,
                     true,
                     false},
        BadInputCase{"HeaderThatIsNoHeader",
                     kRoot + entry("ok") + "\nnot a header\n" + entry("orphan") + "\n" + kDocuments +
                         entry("b"),
                     {"/ok", "/Documents/b"},
                     2,
                     true,
                     false},
        BadInputCase{"InvalidAccount", "Invalid account.\n", {}, 0, false, true},
        BadInputCase{
            "HtmlPage",
            "<!DOCTYPE html>\n<html><body>\n-rw-r--r-- 1 a b 1 2012-01-05 1 +0000 x\n</body></html>\n",
            {},
            2,
            false,
            false},
        BadInputCase{"Empty", "", {}, 0, false, false},
        BadInputCase{"EmptyAccount", kRoot + "total 0\n", {}, 0, true, false}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(LDBListingParser, RecordsGoOnInBatches) {
    QByteArray text = kRoot;
    for (int i = 0; i < 2500; ++i)
        text += entry("f" + QByteArray::number(i));
    // The text fills more than ten chunks, yet the callback runs three times, with 1000, 1000 and
    // the remaining 500 records. So the batch size decides when records are handed on, not the end
    // of a chunk.
    const Parsed parsed = parseInChunks(text, 16384, 1000);
    EXPECT_EQ(parsed.records.size(), 2500);
    EXPECT_EQ(parsed.batches, 3);
}

TEST(LDBListingParser, AFailingWriterStopsTheParse) {
    int calls = 0;
    LDBListingParser parser(
        [&calls](const QList<LDBListingParser::Record>&) {
            ++calls;
            return false;
        },
        1);
    // With a batch size of 1 the record for a reaches the callback at once and is refused. The
    // parser remembers the failure: b is not handed on, and finish() returns false without calling
    // again.
    EXPECT_FALSE(parser.didReadData(kRoot + entry("a") + entry("b")));
    EXPECT_FALSE(parser.finish());
    EXPECT_EQ(calls, 1);
}

// A line without an end in sight is never held whole: it counts as one bad line, in whatever
// chunks it comes, and the lines after it are read.
TEST(LDBListingParser, AnOverlongLineIsSkippedWithoutHoldingIt) {
    // The leading dash makes the line look like a file entry, and its length passes the limit by
    // 11 bytes. Read as one chunk, the line is complete when it arrives and must still be refused.
    const QByteArray text = kRoot + entry("before") + "-" +
                            QByteArray(LDBListingParser::kLongestLine + 10, 'x') + "\n" + entry("after");
    for (qsizetype chunk : {qsizetype(16384), text.size()}) {
        const Parsed parsed = parseInChunks(text, chunk);
        EXPECT_EQ(pathsOf(parsed), (QStringList{"/before", "/after"})) << "chunks of " << chunk;
        EXPECT_EQ(parsed.badLines, 1) << "chunks of " << chunk;
    }
}
