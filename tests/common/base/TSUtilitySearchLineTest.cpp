/*
 * Feeds listing lines to TSUtility's line splitters and compares what lands in their out
 * parameters with the fields a table row expects. A test takes one row, starts from fresh
 * SearchFields, calls the splitter and compares both sides through text(), so fields that should
 * stay alone are checked along with those that are written. Bracketed lines come first, in a plain
 * and a richer layout, then lines whose columns are separated by blanks. Parsing a rich line also
 * records the file's size by path, and that outlives the call: the tests read it back with
 * remoteFileSize.
 */
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"

#include <gtest/gtest.h>

#include <string>

// --- Search lines ---

namespace {

struct SearchCase {
    const char* label;
    QString line;
    SearchFields fields;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing row would be shown as raw bytes instead of its label.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.label;
}

// A field left out defaults to kUntouched, which means the splitter must not write it. That
// differs from passing "", which means it must write an empty text.
SearchFields fields(const QString& size, const QString& path, const QString& date,
                    const QString& version = kUntouched, const QString& permission = kUntouched) {
    return SearchFields{size, path, date, version, permission};
}

// Built the same way as the out value in the tests, so a row that expects it demands that a
// refused line leaves the fields as they were, with no partial result.
const SearchFields kNothing;

} // namespace

class BracketedSearchLine : public testing::TestWithParam<SearchCase> {};

TEST_P(BracketedSearchLine, SplitsDateSizeVersionAndPath) {
    SearchFields out;
    TSUtility::parsedEntriesForOutputInfoSearch1(GetParam().line, &out.size, &out.path, &out.date,
                                                 &out.version);
    EXPECT_EQ(out.text(), GetParam().fields.text());
}

// The path is the last group and may hold brackets itself: in the second row it runs from the
// fourth group's opening bracket to the final ']', giving "Users/a]b/[x] y.txt", and the newline
// after it is dropped. Four empty groups still count as a valid line and write empty texts, while
// a line without the path group writes nothing.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, BracketedSearchLine,
    testing::Values(SearchCase{"plain", "[2012/01/05 10:00:00][1234][3][Users/alice/report.txt]",
                               fields("1234", "Users/alice/report.txt", "2012/01/05 10:00:00", "3")},
                    SearchCase{"] and [ in the path", "[2012/01/05 10:00:00][1][2][Users/a]b/[x] y.txt]\n",
                               fields("1", "Users/a]b/[x] y.txt", "2012/01/05 10:00:00", "2")},
                    SearchCase{"blanks and non-ASCII", QString::fromUtf8("[d][0][1][Users/ü  ñ/文件 😀.txt]"),
                               fields("0", QString::fromUtf8("Users/ü  ñ/文件 😀.txt"), "d", "1")},
                    SearchCase{"empty fields", "[][][][]", fields("", "", "", "")},
                    SearchCase{"four parts", "[2012/01/05 10:00:00][1234][3]", kNothing},
                    SearchCase{"no brackets", "sent 20 bytes  received 120 bytes", kNothing}));

namespace {

struct RichSearchCase {
    const char* label;
    QString line;
    // Selects the layout the splitter assumes; it is not worked out from the line, as the row with
    // a classic line for an Orka account shows.
    bool forOrkaUser;
    SearchFields fields;
};

void PrintTo(const RichSearchCase& c, std::ostream* os) {
    *os << c.label;
}

} // namespace

class RichSearchLine : public testing::TestWithParam<RichSearchCase> {};

TEST_P(RichSearchLine, SplitsByAccountKindAndLearnsTheSize) {
    const RichSearchCase& c = GetParam();
    SearchFields out;
    QString version2 = kUntouched;
    TSUtility::
        parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
            c.line, &out.size, &out.path, &out.date, &out.version, &out.permission, &version2, c.forOrkaUser);
    EXPECT_EQ(out.text(), c.fields.text());
    // No row expects a second version, even though Orka lines carry a group between date and path.
    EXPECT_EQ(version2.toStdString(), kUntouched.toStdString());
    // A refused line has no path to look up, so the size check applies only to rows that were
    // split.
    if (c.fields.path != kUntouched) {
        EXPECT_EQ(TSUtility::remoteFileSize(c.fields.path).toStdString(), c.fields.size.toStdString());
    }
}

// Orka lines have six groups: permission, size, version, date, one that is not reported, and path.
// Classic lines have four: permission, size, date and path, so version stays untouched. The
// largest size, 18446744073709551615, is the top of the unsigned 64-bit range and must come back
// digit for digit.
INSTANTIATE_TEST_SUITE_P(
    TSUtility, RichSearchLine,
    testing::Values(
        RichSearchCase{"Orka", "[-rw-r--r--][1234][2][" + kDate + "][0][/Users/alice/report.txt]", true,
                       fields("1234", "/Users/alice/report.txt", kDate, "2", "-rw-r--r--")},
        RichSearchCase{"Orka path with ] and [", "[-rw-r--r--][5][1][" + kDate + "][1][/a]b/[c]/d e.txt]\n",
                       true, fields("5", "/a]b/[c]/d e.txt", kDate, "1", "-rw-r--r--")},
        RichSearchCase{"Orka largest size",
                       "[-rw-r--r--][18446744073709551615][9][" + kDate + "][0][/big.img]", true,
                       fields("18446744073709551615", "/big.img", kDate, "9", "-rw-r--r--")},
        RichSearchCase{
            "classic", "[-rw-r--r--][1099511627776][2012/01/05 10:00:00][Users/alice/disk.img]", false,
            fields("1099511627776", "Users/alice/disk.img", "2012/01/05 10:00:00", kUntouched, "-rw-r--r--")},
        RichSearchCase{
            "classic folder", "[drwxr-xr-x][4096][2012/01/05 10:00:00][Users/alice/My ]Folder[/]", false,
            fields("4096", "Users/alice/My ]Folder[/", "2012/01/05 10:00:00", kUntouched, "drwxr-xr-x")},
        // The classic form read as Orka has no path part.
        RichSearchCase{"classic line for an Orka account", "[-rw-r--r--][1][2012/01/05 10:00:00][short.txt]",
                       true, kNothing},
        RichSearchCase{"cut Orka line", "[-rw-r--r--][1234][2][" + kDate + "][0][/cut", true, kNothing},
        RichSearchCase{"cut classic line", "[-rw-r--r--][1234][" + kDate + "]", false, kNothing},
        RichSearchCase{"summary line", "total size is 1234  speedup is 8.81", false, kNothing}));

namespace {

struct BlankSearchCase {
    const char* label;
    QString line;
    // The two splitters cut the same line at different tokens, so a row needs a separate
    // expectation for each.
    SearchFields search;
    SearchFields info;
};

void PrintTo(const BlankSearchCase& c, std::ostream* os) {
    *os << c.label;
}

} // namespace

class BlankSeparatedLine : public testing::TestWithParam<BlankSearchCase> {};

TEST_P(BlankSeparatedLine, CountsNonEmptyTokensAndKeepsBlanksInTheName) {
    SearchFields search;
    // Needs five tokens: permission, size, date, time and name. The time is consumed but not
    // reported.
    TSUtility::parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate(GetParam().line, &search.size,
                                                                                &search.path, &search.date);
    EXPECT_EQ(search.text(), GetParam().search.text());
    SearchFields info;
    // Needs only four tokens and takes everything after the third as the path, so on a full
    // listing line the time becomes part of it.
    TSUtility::parsedEntriesForInfo(GetParam().line, &info.size, &info.path);
    EXPECT_EQ(info.text(), GetParam().info.text());
}

// Runs of blanks count as one separator up to the name, after which the text is kept as it stands:
// "my  file [1]  .txt  " keeps its double and trailing blanks. With four tokens, "drwx 4096
// 2012/01/05 Folder" is too short for the first splitter but gives the second 4096 and "Folder".
INSTANTIATE_TEST_SUITE_P(
    TSUtility, BlankSeparatedLine,
    testing::Values(BlankSearchCase{"listing line", "-rw-r--r--         1234 2012/01/05 10:00:00 report.txt",
                                    fields("1234", "report.txt", "2012/01/05"),
                                    fields("1234", "10:00:00 report.txt", kUntouched)},
                    BlankSearchCase{"runs of blanks inside and after the name",
                                    "-rw-r--r--   1,234 2012/01/05 10:00:00   my  file [1]  .txt  ",
                                    fields("1,234", "my  file [1]  .txt  ", "2012/01/05"),
                                    fields("1,234", "10:00:00   my  file [1]  .txt  ", kUntouched)},
                    BlankSearchCase{"leading blanks and non-ASCII",
                                    QString::fromUtf8("   drwx 4096 2012/01/05 10:00 Ördner  日本"),
                                    fields("4096", QString::fromUtf8("Ördner  日本"), "2012/01/05"),
                                    fields("4096", QString::fromUtf8("10:00 Ördner  日本"), kUntouched)},
                    BlankSearchCase{"four tokens", "drwx 4096 2012/01/05 Folder", kNothing,
                                    fields("4096", "Folder", kUntouched)},
                    BlankSearchCase{"three tokens", "drwx   4096   2012/01/05", kNothing, kNothing},
                    BlankSearchCase{"only blanks", "      ", kNothing, kNothing}));

TEST(TSUtility, SearchSplittersSkipOutParametersThatAreNotGiven) {
    QString path = kUntouched;
    TSUtility::parsedEntriesForOutputInfoSearch1("[d][1][2][a.txt]", nullptr, &path, nullptr, nullptr);
    EXPECT_EQ(path.toStdString(), "a.txt");
    // No table row above uses this path, so the 77 read back below comes from this call.
    TSUtility::
        parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
            "[-rw][77][d][nulls/b.txt]", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    // The size is learnt even when nobody asked for it.
    EXPECT_EQ(TSUtility::remoteFileSize("nulls/b.txt").toStdString(), "77");
    // These last two calls have no expectation: returning without writing through a null pointer
    // is the whole check.
    TSUtility::parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate("a b c d e", nullptr, nullptr,
                                                                                nullptr);
    TSUtility::parsedEntriesForInfo("a b c d", nullptr, nullptr);
}
