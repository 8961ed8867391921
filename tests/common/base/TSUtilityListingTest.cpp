/*
 * Checks what the remote listing parsers return and what they teach the tables of remote sizes and
 * folder states. Most cases pair one piece of listing text with the expected record and the path
 * to look up; expectListing compares the returned records and then asks both tables about that
 * path. Separate tests cover record order, hidden names, unreadable files, direct writes to the
 * tables and use from several threads. The tables keep their entries from one test to the next, so
 * a check that nothing was learnt needs a path that no earlier test has taught.
 */
#include "PropertyList.h"
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"
#include "TempRoot.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// One listing line or record and what it must give: a record with these texts and what the
// tables learn under the full path, or (name empty) no record and nothing learnt.
struct ListingCase {
    const char* label;
    QString text;
    // The key for both tables, which can differ from the record's name: the account server's
    // "//Users/bob/" gives the name "bob" but is learnt as "/Users/bob/", trailing slash included.
    QString fullPath;
    // An empty map means that the text must be refused; expectListing then ignores the two members
    // below.
    QVariantMap record;
    // What isRemoteDirectory must answer for fullPath once the text has been parsed.
    bool isDirectory = false;
    // The size the size table holds for the path; null for none.
    QString learntSize;
};

// A line that must give no record and teach nothing about the path.
ListingCase skipped(const char* label, const QString& text, const QString& fullPath) {
    // The last two values are only fillers, because expectListing returns before it reads them
    // when the record is empty.
    return ListingCase{label, text, fullPath, QVariantMap(), false, QString()};
}

// GoogleTest finds this overload through the argument's namespace and uses it to print a
// parameter, so a failing case shows its label. It has to stay in the same namespace as
// ListingCase for that lookup to work.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.label;
}

// Call this after parsing: the caller's argument has already run the parser, so the tables hold
// what the text taught by the time they are asked. Records are compared through their describe
// text, which makes a mismatch readable and also takes in each record's set of keys.
void expectListing(const ListingCase& c, const QVariantList& records) {
    if (c.record.isEmpty()) {
        EXPECT_TRUE(records.isEmpty()) << describe(records);
        // A refused text must leave no trace in the tables either. This is where a path reused
        // from an accepted case would fail, since its size would still be known.
        EXPECT_TRUE(TSUtility::remoteFileSize(c.fullPath).isNull());
        EXPECT_FALSE(TSUtility::isRemoteDirectory(c.fullPath));
        return;
    }
    EXPECT_EQ(describe(records), describe(QVariantList{c.record}));
    EXPECT_EQ(TSUtility::isRemoteDirectory(c.fullPath), c.isDirectory);
    EXPECT_EQ(TSUtility::remoteFileSize(c.fullPath).toStdString(), c.learntSize.toStdString());
    // The comparison above cannot tell a null string from an empty one, as both become "" in a
    // std::string. This one can, and null is how the size table says that it knows nothing about a
    // path.
    EXPECT_EQ(TSUtility::remoteFileSize(c.fullPath).isNull(), c.learntSize.isNull());
}

} // namespace

// --- The account server's listing ---

class AccountServerListing : public testing::TestWithParam<ListingCase> {};

// The text starts with "//" and the second slash stays as the first character of the path. So
// "//Users/alice/notes.txt|10|" and so on gives a record named "notes.txt", while size and folder
// state are learnt under "/Users/alice/notes.txt". A folder's size is learnt here too, unlike in
// the other two listings: the "Documents" case expects 4096 in the table.
TEST_P(AccountServerListing, TakesFourFieldRecordsOnly) {
    const ShowHiddenFiles hidden(false);
    // The added "||" closes the record, as it does between the records of a longer listing.
    expectListing(GetParam(), TSUtility::collectServerFilesForUser(GetParam().text + "||", "alice"));
}

// Each case uses its own path: the tables are shared by the whole process.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, AccountServerListing,
    testing::Values(
        ListingCase{"folder", "//Documents|4096|" + kDate + "|40755", "/Documents",
                    record("Documents", "4096", kDate), true, "4096"},
        ListingCase{"file with blanks", "//My Report 2012.txt|1234|" + kDate + "|100644",
                    "/My Report 2012.txt", record("My Report 2012.txt", "1234", kDate), false, "1234"},
        ListingCase{"brackets in the name", "//Photos [old] ]2011[|4096|" + kDate + "|40755",
                    "/Photos [old] ]2011[", record("Photos [old] ]2011[", "4096", kDate), true, "4096"},
        ListingCase{"non-ASCII name and zero size",
                    QString::fromUtf8("//Präsentation 日本語 😀.key|0|") + kDate + "|100644",
                    QString::fromUtf8("/Präsentation 日本語 😀.key"),
                    record(QString::fromUtf8("Präsentation 日本語 😀.key"), "0", kDate), false, "0"},
        ListingCase{"largest size", "//disk.img|18446744073709551615|" + kDate + "|100644", "/disk.img",
                    record("disk.img", "18446744073709551615", kDate), false, "18446744073709551615"},
        ListingCase{"1 TiB", "//archive.tar|1099511627776|" + kDate + "|100644", "/archive.tar",
                    record("archive.tar", "1099511627776", kDate), false, "1099511627776"},
        ListingCase{"a path shows its last component", "//Users/alice/notes.txt|10|" + kDate + "|100644",
                    "/Users/alice/notes.txt", record("notes.txt", "10", kDate), false, "10"},
        ListingCase{"a folder path with a trailing slash", "//Users/bob/|4096|" + kDate + "|40755",
                    "/Users/bob/", record("bob", "4096", kDate), true, "4096"},
        ListingCase{"hidden folder above a visible name", "//.config/visible.txt|7|" + kDate + "|100644",
                    "/.config/visible.txt", record("visible.txt", "7", kDate), false, "7"},
        ListingCase{"text behind a second // is not read",
                    "//after.txt|11|" + kDate + "|100644//and|more|fields|here|x", "/after.txt",
                    record("after.txt", "11", kDate), false, "11"},
        ListingCase{"text in front of the first // is not read", "junk//before.txt|12|" + kDate + "|100644",
                    "/before.txt", record("before.txt", "12", kDate), false, "12"},
        ListingCase{"only a mode beginning 4 is a folder", "//octal|4096|" + kDate + "|040755", "/octal",
                    record("octal", "4096", kDate), false, "4096"},
        ListingCase{"binary name is data", QString::fromUtf8("//\x01\x7f\xc3\xbf|5|") + kDate + "|100644",
                    QString::fromUtf8("/\x01\x7f\xc3\xbf"),
                    record(QString::fromUtf8("\x01\x7f\xc3\xbf"), "5", kDate), false, "5"},
        skipped("| in the name gives five fields", "//a|b.txt|10|" + kDate + "|100644", "/a|b.txt"),
        skipped("three fields", "//three.txt|10|" + kDate, "/three.txt"),
        skipped("no //", "plain.txt|10|" + kDate + "|100644", "/plain.txt"),
        skipped("// inside the name", "//inner//name.txt|10|" + kDate + "|100644", "/inner//name.txt"),
        skipped("// inside the date", "//dated.txt|10|2012//01|100644", "/dated.txt"),
        skipped("empty name", "//|10|" + kDate + "|40755", "/"),
        skipped("name of slashes only", "///|10|" + kDate + "|40755", "//"),
        skipped("cut record", "//Cut|40", "/Cut"),
        skipped("binary garbage", QString::fromLatin1("\x00\x01\xff//\xfe|\x00", 8),
                QString::fromLatin1("/\xfe")),
        skipped("hidden name", "//.Trash|4096|" + kDate + "|40755", "/.Trash"),
        skipped("hidden name in a folder", "//Users/alice/.profile|10|" + kDate + "|100644",
                "/Users/alice/.profile"),
        skipped("server index file", "//filelist_final.ldb|10|" + kDate + "|100644", "/filelist_final.ldb"),
        skipped("server index file 2", "//filelist.ldb|10|" + kDate + "|100644", "/filelist.ldb"),
        skipped("encrypted data folder", "//Encrypted_Data|4096|" + kDate + "|40755", "/Encrypted_Data"),
        skipped("log folder", "//backup_restore_logs_do_not_delete|4096|" + kDate + "|40755",
                "/backup_restore_logs_do_not_delete"),
        skipped("attribute list", "//Documents.idxlist|10|" + kDate + "|100644", "/Documents.idxlist"),
        skipped("index file in a folder", "//Users/alice/filelist.ldb|10|" + kDate + "|100644",
                "/Users/alice/filelist.ldb")));

TEST(TSUtility, AccountServerListingKeepsRecordOrderAndSkipsEmptyRecords) {
    // The setting is fixed by hand so that the outcome does not depend on what the process had
    // before.
    const ShowHiddenFiles hidden(false);
    // The leading "||" and the "||||" after the first record enclose empty records, and
    // "//bad|record" has two fields instead of four. None of these may give a record or stop the
    // parser from reading on. The last record has no closing "||", only a line break, and must
    // still be taken.
    const QString text = "||//Documents|4096|" + kDate + "|40755||||//report.txt|1234|" + kDate +
                         "|100644||//bad|record||//Music|4096|" + kDate + "|40755\n";
    const QVariantList records = TSUtility::collectServerFilesForUser(text, "alice");
    EXPECT_EQ(describe(records),
              describe(QVariantList{record("Documents", "4096", kDate), record("report.txt", "1234", kDate),
                                    record("Music", "4096", kDate)}));
    // The last record's mode is "40755\n": still a folder, as the mode's first character says.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Music"));
    // The latest listing is never handed out a second time.
    EXPECT_TRUE(TSUtility::serverFiles().isEmpty());
}

TEST(TSUtility, AccountServerListingShowsHiddenNamesOnlyWhenTheSettingIsOn) {
    // Three names that begin with a dot: a plain file, a folder whose visible parents do not make
    // it visible, and an attribute list. Only the third is refused for a second reason, its
    // ".idxlist" ending.
    const QString text = "//.profile|10|" + kDate + "|100644||//Users/alice/.config|4096|" + kDate +
                         "|40755||//.__Documents.idxlist|10|" + kDate + "|100644||";
    {
        // The inner block ends this guard, and so puts the earlier setting back, before the second
        // guard notes what it has to restore.
        const ShowHiddenFiles hidden(false);
        EXPECT_TRUE(TSUtility::collectServerFilesForUser(text, "alice").isEmpty());
    }
    const ShowHiddenFiles hidden(true);
    // An index file stays out even when hidden names are shown.
    EXPECT_EQ(describe(TSUtility::collectServerFilesForUser(text, "alice")),
              describe(QVariantList{record(".profile", "10", kDate), record(".config", "4096", kDate)}));
    // The record shows only ".config", but the folder state is kept under the whole path from the
    // listing.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Users/alice/.config"));
}

// --- The fixed-column listing ---

namespace {

// Nineteen characters, which the column sums below rely on. Its slashes matter as well: they are
// the first ones in a line whose name follows, which decides the last case of the table below.
const QString kFixedDate = QStringLiteral("2012/01/05 10:00:00");
// The parser gets this as the folder being listed; the tables then learn a line under this path, a
// slash and the line's name.
const QString kParent = QStringLiteral("/Users/alice");

// The tool's layout: permissions, a blank, the size right-aligned in 11 places, a blank, date
// and time, a blank, the name from column 43.
QString fixedLine(const QString& permissions, const QString& size, const QString& name) {
    // The widths add up to 10 + 1 + 11 + 1 + 19 + 1 = 43, counted from 0, which is where the name
    // starts. The justified calls pad but do not cut, so a 12-digit size takes columns 11-22 and
    // moves the date from column 23 to 24 and the name from 43 to 44. The cases with wide sizes
    // depend on that shift.
    return permissions.leftJustified(10) + " " + size.rightJustified(11) + " " + kFixedDate + " " + name;
}

// The size right-aligned in all of columns 10-22, the date right behind it.
QString packedLine(const QString& permissions, const QString& size, const QString& name) {
    // The sum is again 43, as 10 + 13 + 19 + 1, so the name keeps its column although no blank is
    // left between a 13-digit size and its neighbours.
    return permissions.leftJustified(10) + size.rightJustified(13) + kFixedDate + " " + name;
}

// The size texts of a line in the tool's layout: the record's columns 11-22, the table's 10-22.
QString recordColumns(const QString& size) {
    // "1234" becomes seven blanks, the digits and one blank, 12 characters in all. The padding is
    // part of the expected value because the parser passes the column text on untrimmed.
    return size.rightJustified(11) + " ";
}
QString learntColumns(const QString& size) {
    // One character more than the record's text, for the blank in column 10: "1234" gives 13
    // characters here.
    return " " + recordColumns(size);
}

// Takes the lines through a real file, because the parser reads a property list from disk rather
// than text from memory. The order is fixed: the file has to be written before it is parsed. A
// second call with the same root writes to the same file name.
QVariantList parseFixedColumnListing(const TempRoot& root, const QString& parent, const QVariantList& lines) {
    const QString file = root.path("listing.plist");
    // A fatal ASSERT_TRUE would not compile here, since GoogleTest allows it only in functions
    // that return void. If the write fails, the test is marked as failed and the parser still
    // runs.
    EXPECT_TRUE(PropertyList::write(file, lines));
    return TSUtility::collectServerFilesInFileIsSnapshotEnabled(parent, file, true);
}

} // namespace

class FixedColumnListing : public testing::TestWithParam<ListingCase> {};

// Each case is an array of one line, so an expected record can come from that line alone.
TEST_P(FixedColumnListing, TakesFieldsByColumn) {
    const TempRoot root;
    // Hidden names stay out of this listing whatever the setting says.
    const ShowHiddenFiles hidden(true);
    expectListing(GetParam(), parseFixedColumnListing(root, kParent, {GetParam().text}));
}

// The cases sit around the limits of the layout. A size of 99999999999 still fits columns 11-21,
// so the record gets it with the blank behind it and the table with a blank on both sides. One
// more digit makes the date start at column 24, and record and table then both get the bare
// digits. A quoted "/BackUp_..." name has no columns at all: it counts as a folder, its record
// holds a single blank for size and for date, and no size is learnt.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, FixedColumnListing,
    testing::Values(
        // A folder's size is not learnt; the record keeps the padded texts of the columns.
        ListingCase{"folder", "drwxr-xr-x        4096 2012/01/05 10:00:00 Documents", kParent + "/Documents",
                    record("Documents", "       4096 ", kFixedDate), true, QString()},
        ListingCase{"file with blanks, brackets, | and //",
                    fixedLine("-rw-r--r--", "1234", "My [draft] ]notes[ | v2 //.txt"),
                    kParent + "/My [draft] ]notes[ | v2 //.txt",
                    record("My [draft] ]notes[ | v2 //.txt", recordColumns("1234"), kFixedDate), false,
                    learntColumns("1234")},
        ListingCase{"non-ASCII name", fixedLine("-rw-r--r--", "77", QString::fromUtf8("Résumé 履歴書 😀.pdf")),
                    kParent + QString::fromUtf8("/Résumé 履歴書 😀.pdf"),
                    record(QString::fromUtf8("Résumé 履歴書 😀.pdf"), recordColumns("77"), kFixedDate), false,
                    learntColumns("77")},
        ListingCase{"zero size", fixedLine("-rw-r--r--", "0", "empty.txt"), kParent + "/empty.txt",
                    record("empty.txt", recordColumns("0"), kFixedDate), false, learntColumns("0")},
        ListingCase{"eleven digits fit", fixedLine("-rw-r--r--", "99999999999", "fits.bin"),
                    kParent + "/fits.bin", record("fits.bin", "99999999999 ", kFixedDate), false,
                    " 99999999999 "},
        ListingCase{"a leading blank belongs to the name", fixedLine("-rw-r--r--", "5", " lead.txt"),
                    kParent + "/ lead.txt", record(" lead.txt", recordColumns("5"), kFixedDate), false,
                    learntColumns("5")},
        ListingCase{"44 characters: a one-character name", fixedLine("-rw-r--r--", "9", "a"), kParent + "/a",
                    record("a", recordColumns("9"), kFixedDate), false, learntColumns("9")},
        skipped("43 characters: no name", fixedLine("drwxr-xr-x", "4096", ""), kParent + "/"),
        // Wider sizes push the date and the name to the right: the line is read by its fields.
        ListingCase{"100 GB", fixedLine("-rw-r--r--", "100000000000", "big.iso"), kParent + "/big.iso",
                    record("big.iso", "100000000000", kFixedDate), false, "100000000000"},
        ListingCase{"1 TiB with blanks in the name",
                    fixedLine("-rw-r--r--", "1099511627776", "disk  image [1].img"),
                    kParent + "/disk  image [1].img",
                    record("disk  image [1].img", "1099511627776", kFixedDate), false, "1099511627776"},
        ListingCase{"largest size", fixedLine("-rw-r--r--", "18446744073709551615", "huge.bin"),
                    kParent + "/huge.bin", record("huge.bin", "18446744073709551615", kFixedDate), false,
                    "18446744073709551615"},
        ListingCase{"wide folder", fixedLine("drwxr-xr-x", "123456789012", "Wide"), kParent + "/Wide",
                    record("Wide", "123456789012", kFixedDate), true, QString()},
        skipped("wide line without a name", fixedLine("-rw-r--r--", "100000000000", ""), kParent + "/"),
        skipped("wide hidden file", fixedLine("-rw-r--r--", "100000000000", ".big"), kParent + "/.big"),
        // Thirteen digits fill the packed size columns: the record keeps every one of them.
        ListingCase{"packed columns", packedLine("-rw-r--r--", "1234", "p.txt"), kParent + "/p.txt",
                    record("p.txt", "        1234", kFixedDate), false, "         1234"},
        ListingCase{"packed 1 TiB", packedLine("-rw-r--r--", "1099511627776", "packed.img"),
                    kParent + "/packed.img", record("packed.img", "1099511627776", kFixedDate), false,
                    "1099511627776"},
        skipped("hidden file", fixedLine("-rw-r--r--", "220", ".bashrc"), kParent + "/.bashrc"),
        skipped("symbolic link", fixedLine("lrwxrwxrwx", "11", "link"), kParent + "/link"),
        skipped("folder line that fits nothing", "drwxr-xr-x garbage", kParent + "/garbage"),
        skipped("header line", "receiving file list ... done, 12 files to consider", kParent + "/"),
        skipped("empty line", "", kParent + "/"),
        ListingCase{"snapshot folder", "\"/BackUp_nightly.3_alice\"", kParent + "/BackUp_nightly.3_alice",
                    record("BackUp_nightly.3_alice", " ", " "), true, QString()},
        ListingCase{"snapshot folder in a message",
                    "cannot list \"/BackUp_nightly.4_alice\" (in tessary): Permission denied (13)",
                    kParent + "/BackUp_nightly.4_alice", record("BackUp_nightly.4_alice", " ", " "), true,
                    QString()},
        // The first "/" of this line is in the date: it names no snapshot.
        skipped("link to a snapshot", fixedLine("lrwxrwxrwx", "36", "latest -> /BackUp_nightly.5_alice"),
                kParent + "/01")));

// With "/" as the parent the paths must come out as "/Users_MAC" and not "//Users_MAC", or the
// lookups at the end would miss. The two lines also mix both forms, an ordinary column line and a
// quoted snapshot name, and their records must keep the order of the array.
TEST(TSUtility, FixedColumnListingLearnsSnapshotFoldersUnderTheRoot) {
    const TempRoot root;
    const QVariantList records = parseFixedColumnListing(
        root, "/", {fixedLine("drwxr-xr-x", "4096", "Users_MAC"), "\"/BackUp_nightly.1_alice\""});
    EXPECT_EQ(describe(records), describe(QVariantList{record("Users_MAC", recordColumns("4096"), kFixedDate),
                                                       record("BackUp_nightly.1_alice", " ", " ")}));
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Users_MAC"));
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/BackUp_nightly.1_alice"));
}

// The map and the inner array carry well-formed lines with sizes 2 and 3, so reading into them
// would show up as extra records. The parser has to pass over these elements and the number, and
// still reach "four.txt" behind them.
TEST(TSUtility, FixedColumnListingReadsOnlyTheLinesOfAnArray) {
    const TempRoot root;
    const QVariantList records = parseFixedColumnListing(
        root, kParent,
        {fixedLine("-rw-r--r--", "1", "one.txt"), 42,
         QVariantMap{{"line", fixedLine("-rw-r--r--", "2", "two")}},
         QVariantList{fixedLine("-rw-r--r--", "3", "three")}, fixedLine("-rw-r--r--", "4", "four.txt")});
    EXPECT_EQ(describe(records), describe(QVariantList{record("one.txt", recordColumns("1"), kFixedDate),
                                                       record("four.txt", recordColumns("4"), kFixedDate)}));
}

// Three ways for the file to give no array of lines: it is not there, its XML breaks off, or it is
// well formed but holds a single string. Each must end in an empty list.
TEST(TSUtility, FixedColumnListingOfAMissingOrDamagedFileIsEmpty) {
    const TempRoot root;
    EXPECT_TRUE(
        TSUtility::collectServerFilesInFileIsSnapshotEnabled(kParent, root.path("missing.plist"), false)
            .isEmpty());
    QFile damaged(root.path("damaged.plist"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text stops inside the first string, with no closing tags. Even the piece of a folder
    // line that is there must not turn into a record.
    damaged.write("<?xml version=\"1.0\"?><plist><array><string>drwxr-xr-x");
    // QFile buffers what it writes, so without closing it first the parser could find an empty
    // file instead of a damaged one.
    damaged.close();
    EXPECT_TRUE(
        TSUtility::collectServerFilesInFileIsSnapshotEnabled(kParent, damaged.fileName(), false).isEmpty());
    // A file that holds one line, not an array of them.
    ASSERT_TRUE(PropertyList::write(root.path("single.plist"), fixedLine("-rw-r--r--", "1", "one.txt")));
    // The string in this file would give a record if it stood in an array, as "one.txt" does in
    // the test above, so the empty result is due to the file's shape.
    EXPECT_TRUE(
        TSUtility::collectServerFilesInFileIsSnapshotEnabled(kParent, root.path("single.plist"), false)
            .isEmpty());
}

// --- The Orka listing ---

namespace {

const QString kOrkaParent = QStringLiteral("/Documents");

// A size or date of std::nullopt leaves the key out of the map instead of storing an empty text.
// The difference counts, because the comparison prints the keys too and a record with an empty
// "fileSize" would not match one without it.
QVariantMap orkaRecord(const QString& name, const QString& version, std::optional<QString> size,
                       std::optional<QString> date) {
    // QVariantMap sorts by key, so the order of the inserts has no effect on the printed record.
    QVariantMap entry{{"filePath", name}, {"Version", version}};
    if (size)
        entry.insert("fileSize", *size);
    if (date)
        entry.insert("fileModificationDate", *date);
    return entry;
}

} // namespace

class OrkaListing : public testing::TestWithParam<ListingCase> {};

// The fields are, in order, permissions, size, version, date and name.
// "[-rw-r--r--][1234][3][date][report 2012.txt]" gives version "3" and size "1234", with the size
// learnt under "/Documents/report 2012.txt".
TEST_P(OrkaListing, TakesBracketedFields) {
    // Hidden names are switched on, yet the ".DS_Store" case expects no record: this listing
    // leaves them out whatever the setting says.
    const ShowHiddenFiles hidden(true);
    expectListing(GetParam(), TSUtility::collectOrkaServerFiles(kOrkaParent, GetParam().text + "\n"));
}

// The name runs from the fifth field's opening bracket to the last closing one, which is how
// "notes [draft] ]x|y.txt" survives whole. A path in that field is treated differently from the
// account server's: "/Music/2011/a.mp3" gives "Music", the part behind the first slash, and not
// "a.mp3". A slash at the end of a name, or two in front of it, leaves no usable name and the line
// is skipped.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, OrkaListing,
    testing::Values(
        // A folder's record has no size and its size is not learnt.
        ListingCase{"folder", "[drwxr-xr-x][4096][0][" + kDate + "][Projects]", kOrkaParent + "/Projects",
                    orkaRecord("Projects", "0", std::nullopt, kDate), true, QString()},
        ListingCase{"file with blanks", "[-rw-r--r--][1234][3][" + kDate + "][report 2012.txt]",
                    kOrkaParent + "/report 2012.txt", orkaRecord("report 2012.txt", "3", "1234", kDate),
                    false, "1234"},
        ListingCase{"brackets and | in the name", "[-rw-r--r--][0][1][" + kDate + "][notes [draft] ]x|y.txt]",
                    kOrkaParent + "/notes [draft] ]x|y.txt",
                    orkaRecord("notes [draft] ]x|y.txt", "1", "0", kDate), false, "0"},
        ListingCase{"non-ASCII name and largest size",
                    "[-rw-r--r--][18446744073709551615][2][" + kDate +
                        QString::fromUtf8("][Ünïcödé 文件 😀.bin]"),
                    kOrkaParent + QString::fromUtf8("/Ünïcödé 文件 😀.bin"),
                    orkaRecord(QString::fromUtf8("Ünïcödé 文件 😀.bin"), "2", "18446744073709551615", kDate),
                    false, "18446744073709551615"},
        ListingCase{"1 TiB", "[-rw-r--r--][1099511627776][7][" + kDate + "][disk.img]",
                    kOrkaParent + "/disk.img", orkaRecord("disk.img", "7", "1099511627776", kDate), false,
                    "1099511627776"},
        ListingCase{"a leading slash", "[drwxr-xr-x][4096][0][" + kDate + "][/Photos]",
                    kOrkaParent + "/Photos", orkaRecord("Photos", "0", std::nullopt, kDate), true, QString()},
        ListingCase{"a path keeps the part behind its first /",
                    "[-rw-r--r--][10][1][" + kDate + "][/Music/2011/a.mp3]", kOrkaParent + "/Music",
                    orkaRecord("Music", "1", "10", kDate), false, "10"},
        // Nineteen characters: too short to carry a date.
        ListingCase{"short line", "[-][1][2][d][a.txt]", kOrkaParent + "/a.txt",
                    orkaRecord("a.txt", "2", "1", {}), false, "1"},
        ListingCase{"text outside the brackets is not read", "x[-rw-r--r--]y[5][1][" + kDate + "][b.txt]z",
                    kOrkaParent + "/b.txt", orkaRecord("b.txt", "1", "5", kDate), false, "5"},
        skipped("a folder name with a trailing slash", "[drwxr-xr-x][4096][0][" + kDate + "][Trailing/]",
                kOrkaParent + "/"),
        skipped("// in front of the name", "[-rw-r--r--][10][1][" + kDate + "][//x.txt]", kOrkaParent + "/"),
        skipped("hidden file", "[-rw-r--r--][6148][1][" + kDate + "][.DS_Store]", kOrkaParent + "/.DS_Store"),
        skipped("log folder", "[drwxr-xr-x][4096][0][" + kDate + "][backup_restore_logs_do_not_delete]",
                kOrkaParent + "/backup_restore_logs_do_not_delete"),
        skipped("log folder as a path",
                "[drwxr-xr-x][4096][0][" + kDate + "][/backup_restore_logs_do_not_delete/]",
                kOrkaParent + "/backup_restore_logs_do_not_delete"),
        skipped("attribute list", "[-rw-r--r--][10][1][" + kDate + "][Documents.idxlist]",
                kOrkaParent + "/Documents.idxlist"),
        skipped("link", "[lrwxrwxrwx][10][1][" + kDate + "][link]", kOrkaParent + "/link"),
        skipped("kind in capitals", "[Drwxr-xr-x][4096][1][" + kDate + "][Capital]",
                kOrkaParent + "/Capital"),
        skipped("five parts", "[drwxr-xr-x][4096][0][" + kDate + "]Loose", kOrkaParent + "/Loose"),
        skipped("cut line", "[-rw-r--r--][1234][3][" + kDate + "][cut.tx", kOrkaParent + "/cut.tx"),
        skipped("four fields", "[-rw-r--r--][1234][" + kDate + "][four.txt]", kOrkaParent + "/four.txt"),
        skipped("header line", "Listing of /Documents", kOrkaParent + "/")));

// Header lines and blank lines between the entries give nothing and do not disturb the order. The
// line ends are mixed: the first entry ends in "\r\n", so the carriage return must not get into
// "Alpha", and the last entry has no line end at all.
TEST(TSUtility, OrkaListingGivesTheLinesInOrder) {
    const QString text = "header one\r\nheader two\n\n[drwxr-xr-x][4096][0][" + kDate + "][Alpha]\r\n" +
                         "[-rw-r--r--][12][4][" + kDate + "][beta.txt]\n\n\n[-rw-r--r--][3][1][" + kDate +
                         "][gamma.txt]";
    const QVariantList records = TSUtility::collectOrkaServerFiles("/", text);
    EXPECT_EQ(describe(records), describe(QVariantList{orkaRecord("Alpha", "0", std::nullopt, kDate),
                                                       orkaRecord("beta.txt", "4", "12", kDate),
                                                       orkaRecord("gamma.txt", "1", "3", kDate)}));
    // The parent is "/", so the full path is "/Alpha" with a single slash.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Alpha"));
    EXPECT_EQ(TSUtility::remoteFileSize("/gamma.txt").toStdString(), "3");
}

// --- The remote tables ---

TEST(TSUtility, SetDirNodeTellsFoldersByTheirPermissionText) {
    // A permission text and the folder state that setDirNode must store for it.
    struct Case {
        const char* permissions;
        bool isDirectory;
    };
    // The first character settles these cases: "d", "D" or "0" gives a folder, while "-", "l", a
    // blank or no text does not. This rule is not that of the listings above, where the account
    // server's mode "040755" is a file and an Orka line with a capital "D" is skipped.
    const Case cases[] = {{"drwxr-xr-x", true},  {"D", true},  {"0", true}, {"040755", true},
                          {"-rw-r--r--", false}, {"l", false}, {"", false}, {" d", false}};
    // Numbers the nodes so that every case has its own path; with a shared one, the answer for "D"
    // could be left over from the case before it.
    int index = 0;
    for (const Case& c : cases) {
        const QString name = QString("node%1").arg(index++);
        TSUtility::setDirNode(c.permissions, "99", name, "/Shared");
        EXPECT_EQ(TSUtility::isRemoteDirectory("/Shared/" + name), c.isDirectory) << c.permissions;
        // The size is stored for folders as well as files, which the column and Orka listings do
        // not do.
        EXPECT_EQ(TSUtility::remoteFileSize("/Shared/" + name).toStdString(), "99");
    }
    // With the root as parent the key has to be "/Top", without a doubled slash.
    TSUtility::setDirNode("d", "0", "Top", "/");
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Top"));
}

TEST(TSUtility, RemoteTablesLearnBeforeAnyListing) {
    // A search that runs before the first listing keeps what it learns.
    TSUtility::setRemoteSize("2048", "/early.txt");
    // The state is passed as a text, and the checks below show which texts count as a folder.
    TSUtility::setRemoteDirectoryState("directory", "/early");
    EXPECT_EQ(TSUtility::remoteFileSize("/early.txt").toStdString(), "2048");
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/early"));

    // A later state replaces the earlier one, so a path can stop being a folder.
    TSUtility::setRemoteDirectoryState("not directory", "/early");
    EXPECT_FALSE(TSUtility::isRemoteDirectory("/early"));
    // Only the exact text "directory" marks a folder.
    TSUtility::setRemoteDirectoryState("Directory", "/early");
    EXPECT_FALSE(TSUtility::isRemoteDirectory("/early"));

    // A null value is not a value.
    TSUtility::setRemoteSize(QString(), "/early.txt");
    TSUtility::setRemoteDirectoryState(QString(), "/nothing");
    // The size set at the start is still there: a null neither overwrites nor removes an entry.
    EXPECT_EQ(TSUtility::remoteFileSize("/early.txt").toStdString(), "2048");

    // An unknown path gives a null size, which callers can tell apart from the "0" of an empty
    // file. For the folder state there is no such difference: unknown and "not a folder" both
    // answer false.
    EXPECT_TRUE(TSUtility::remoteFileSize("/never/seen").isNull());
    EXPECT_FALSE(TSUtility::isRemoteDirectory("/never/seen"));

    // Nothing empties the tables.
    TSUtility::resetRemoteFileSize();
    TSUtility::printRemoteDirectoryCheckList();
    // The size outlives both calls, whatever their names suggest. Code that runs later in the same
    // process therefore still sees it.
    EXPECT_EQ(TSUtility::remoteFileSize("/early.txt").toStdString(), "2048");
}

// A folder listed again teaches what changed in it and keeps what did not.
TEST(TSUtility, AFolderListedAgainTeachesWhatChanged) {
    // One listing of the same item, with the state the tables must hold right after it.
    struct Listing {
        const char* size;
        const char* mode;
        bool folder;
    };
    // The order of the steps is the test, since each builds on what the one before it left: first
    // sight, an exact repeat, a new size only, a new mode only, then both at once. In the fourth
    // step the item turns into a folder while its size stays "20"; in the last it is a file again
    // with "4096".
    for (const Listing& listing :
         {Listing{"10", "100644", false}, Listing{"10", "100644", false}, Listing{"20", "100644", false},
          Listing{"20", "40755", true}, Listing{"4096", "100644", false}}) {
        TSUtility::collectServerFilesOfFolder(
            QString("//again/item|%1|2026-12-01 10:00:00|%2||").arg(listing.size, listing.mode), "/again",
            nullptr);
        EXPECT_EQ(TSUtility::isRemoteDirectory("/again/item"), listing.folder)
            << listing.size << listing.mode;
        // This holds in the folder step too, because this listing teaches sizes for folders.
        EXPECT_EQ(TSUtility::remoteFileSize("/again/item").toStdString(), listing.size) << listing.mode;
    }
}

// Four threads feed the shared tables by three routes, two listings and a direct write, while also
// reading from them. The names hold the thread's and the item's number, such as "t2-37", so no two
// threads write the same path and the final values do not depend on timing.
TEST(TSUtility, RemoteTablesServeThreadsWhileListingsArrive) {
    std::vector<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value; the thread may run after the loop has moved on,
        // and a reference would then give it the wrong number or a dead variable.
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < 300; ++i) {
                const QString name = QString("t%1-%2").arg(t).arg(i);
                // The mode 40755 makes the item a folder, which the check at the end asks for. The
                // date is just "d", since nothing here looks at it.
                TSUtility::collectServerFilesForUser("//" + name + "|" + QString::number(i) + "|d|40755||",
                                                     "alice");
                TSUtility::collectOrkaServerFiles("/orka", "[-rw-r--r--][" + QString::number(i) + "][1][" +
                                                               kDate + "][" + name + "]\n");
                TSUtility::setRemoteSize(QString::number(i), "/search/" + name);
                // The answers of these two reads are dropped; they are here to meet the writes of
                // the other threads.
                TSUtility::isRemoteDirectory("/" + name);
                TSUtility::remoteFileSize("/orka/" + name);
            }
        }));
        // Each thread starts as soon as it is made, so the earlier ones are already at work while
        // the rest are created.
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        // Waiting has to come before the delete, because a QThread must not be destroyed while it
        // runs. It also means that the writing is over before the checks below begin.
        thread->wait();
        delete thread;
    }
    for (int t = 0; t < 4; ++t) {
        // Takes a sample: i runs 0, 37, 74 and so on up to 296, nine names for each thread.
        for (int i = 0; i < 300; i += 37) {
            const QString name = QString("t%1-%2").arg(t).arg(i);
            EXPECT_TRUE(TSUtility::isRemoteDirectory("/" + name));
            // The size each thread wrote was the item's own number, so "t1-74" must give "74" here
            // and under "/search/". A lost or misplaced entry shows up as a different text.
            EXPECT_EQ(TSUtility::remoteFileSize("/orka/" + name).toStdString(), std::to_string(i));
            EXPECT_EQ(TSUtility::remoteFileSize("/search/" + name).toStdString(), std::to_string(i));
        }
    }
}
