/*
 * Feeds TSSYNCParser lines in its two forms, bracketed columns and quoted attributes, and compares
 * the return code and the key and value pairs it hands over. RecordingHandler takes the place of a
 * record and keeps the pairs in order, while lineCases supplies the table that the first test
 * walks. Other tests call the pieces directly: column lists, number reading, the token walk, the
 * web variant and entity decoding. The last test parses into FileTransferData and
 * DeleteHandlerData, each reused from line to line, so clearing before filling matters there.
 */
#include "TSSYNCParser.h"
#include "DeleteHandlerData.h"
#include "FileTransferData.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Fields = QList<QPair<QString, QString>>;

// Records every call in order, so a case sees the clearing first and each value with its key.
class RecordingHandler : public DataHandler {
public:
    void ClearData() override {
        ++clears;
        clearedBeforeData = fields.isEmpty();
        fields.clear();
    }
    // The value arrives first and the key second, but the pair is stored key first, so that
    // expected lists read as key, then value.
    void Data(const QString& value, const QString& key) override { fields.append({key, value}); }

    // Counted, not just flagged, so that a case also fails when one parse clears the record twice.
    int clears = 0;
    bool clearedBeforeData = false;
    Fields fields;
};

// 1 << 20 is 1048576 characters. The long rows show that a value has no length limit below that
// and that its text comes through whole.
const QString kMegabyte(1 << 20, u'x');

QString repeated(const char* piece, int times) {
    return QString(piece).repeated(times);
}

// An empty fields list is expected both for a refused line and for one that is read but holds no
// attribute, such as "<>"; only result tells the two apart.
struct LineCase {
    const char* name;
    QString line;
    int option;
    int result;
    Fields fields;
};

// The codes in the table: 0 for a line that was read, even if it gave nothing; -1 for a line under
// two characters, an option without columns or too few values; -2 for a first character that is
// neither "[" nor "<".
std::vector<LineCase> lineCases() {
    // Values stay text on their way through: the zero padding of the sizes must arrive untouched,
    // since turning them into numbers is a separate step, NumberOf.
    const Fields progress{{"offset", "0000000000000015360"},
                          {"size", "0000000000000015360"},
                          {"tottrf_sz", "0000000000000015360"},
                          {"tot_sz", "0000000000000040960"},
                          {"cum_size", "0000000000000000000"},
                          {"per", "100"},
                          {"rate_trf", "1.20MB/s"},
                          {"remain_time", "00:00:00"},
                          {"trf_type", "FULL"},
                          {"fname", "Users/alice/a.txt"}};
    // No key appears in this form, so position alone ties a value to its column. The ten values
    // must stand in the order of the list above.
    const QString classic = "[0000000000000015360][0000000000000015360][0000000000000015360]"
                            "[0000000000000040960][0000000000000000000][100][1.20MB/s][00:00:00][FULL]"
                            "[Users/alice/a.txt]";
    // The attribute form hands pairs over in the order the line has them, and its sizes come
    // without padding, so it needs an expected list of its own.
    const Fields orkaProgress{{"offset", "15360"},      {"size", "15360"},
                              {"tottrf_sz", "15360"},   {"tot_sz", "40960"},
                              {"cum_size", "0"},        {"per", "100"},
                              {"rate_trf", "1.20MB/s"}, {"remain_time", "00:00:00"},
                              {"trf_type", "FULL"},     {"fname", "Users/alice/a.txt"}};
    // The element names its own keys, which is why the table can parse this same line with options
    // 0 and 4 and expect equal fields.
    const QString orka = R"(<progress offset="15360" size="15360" tottrf_sz="15360" tot_sz="40960" )"
                         R"(cum_size="0" per="100" rate_trf="1.20MB/s" remain_time="00:00:00" )"
                         R"(trf_type="FULL" fname="Users/alice/a.txt"/>)";
    // In column form each value but the last ends at its first "]", and the last takes the rest
    // less one closing "]". Option 4 has two columns, so "[deleted][a][b][c]" gives fname
    // "a][b][c". In attribute form the value loses one character after "=" and two at the token's
    // end, normally the quotes and the blank or "/" behind them. That turns the unquoted
    // "op=deleted " into "elete".
    return {
        // Dispatch and the return codes.
        {"classic progress, option 0", classic, 0, 0, progress},
        {"restore progress, option 7 has the columns of 0", classic, 7, 0, progress},
        {"empty line is too short", "", 0, -1, {}},
        {"one bracket is too short", "[", 0, -1, {}},
        {"one angle bracket is too short", "<", 0, -1, {}},
        {"a line beginning with a letter is refused",
         "rsync error: some files could not be transferred",
         0,
         -2,
         {}},
        {"a blank before the bracket is refused", " [1024][12]", 5, -2, {}},
        {"option above 8 has no columns", "[a][b]", 9, -1, {}},
        {"negative option has no columns", "[a][b]", -1, -1, {}},

        // Column form.
        {"quota line, option 5", "[1024][12]", 5, 0, {{"quota_used", "1024"}, {"files_count", "12"}}},
        {"folder size, option 6", "[4096][3]", 6, 0, {{"folder_size", "4096"}, {"files_count", "3"}}},
        {"version line, option 3",
         "[2024-05-01 10:00:00][512][2]",
         3,
         0,
         {{"mod_time", "2024-05-01 10:00:00"}, {"size", "512"}, {"ver", "2"}}},
        {"listing line, option 8",
         "[-rw-r--r--][42][2024-05-01][/Users/a/b c.txt]",
         8,
         0,
         {{"perm", "-rw-r--r--"}, {"size", "42"}, {"mod_time", "2024-05-01"}, {"fname", "/Users/a/b c.txt"}}},
        {"too few values set no field", "[1][2][3]", 0, -1, {}},
        {"a \"]\" inside the last value is kept",
         "[deleted][/Users/a/x]y.txt]",
         4,
         0,
         {{"op", "deleted"}, {"fname", "/Users/a/x]y.txt"}}},
        {"two \"]\" in a row inside the last value are kept",
         "[deleted][a]]b]",
         4,
         0,
         {{"op", "deleted"}, {"fname", "a]]b"}}},
        {"a last value ending in \"]\" keeps it",
         "[deleted][name]]",
         4,
         0,
         {{"op", "deleted"}, {"fname", "name]"}}},
        {"a last value that is only \"]\"", "[deleted][]]", 4, 0, {{"op", "deleted"}, {"fname", "]"}}},
        {"an empty part between \"]]\" is dropped before counting",
         "[1024]][12]",
         5,
         0,
         {{"quota_used", "1024"}, {"files_count", "12"}}},
        {"\"]]\" cannot make up a missing value", "[1024]]]", 5, -1, {}},
        {"text between \"]\" and \"[\" is dropped",
         "[1024] junk [12]",
         5,
         0,
         {{"quota_used", "1024"}, {"files_count", "12"}}},
        {"text between \"]\" and \"[\" is dropped before a middle value",
         "[a] junk [b][c]",
         3,
         0,
         {{"mod_time", "a"}, {"size", "b"}, {"ver", "c"}}},
        {"a part without \"[\" is taken whole", "[1]2]", 5, 0, {{"quota_used", "1"}, {"files_count", "2"}}},
        {"the last value may lack its closing \"]\"",
         "[deleted][abc",
         4,
         0,
         {{"op", "deleted"}, {"fname", "abc"}}},
        {"only its first \"[\" is cut off a value",
         "[[a][[b]",
         5,
         0,
         {{"quota_used", "[a"}, {"files_count", "[b"}}},
        {"empty values are empty, not missing", "[][]", 5, 0, {{"quota_used", ""}, {"files_count", ""}}},
        {"values more than the columns go to the last",
         "[deleted][a][b][c]",
         4,
         0,
         {{"op", "deleted"}, {"fname", "a][b][c"}}},
        {"NUL and control characters pass as text",
         QString("[a") + QChar(0) + "b][\x01\x7f]",
         5,
         0,
         {{"quota_used", QString("a") + QChar(0) + "b"}, {"files_count", "\x01\x7f"}}},
        {"a megabyte file name",
         "[deleted][" + kMegabyte + "]",
         4,
         0,
         {{"op", "deleted"}, {"fname", kMegabyte}}},
        {"a megabyte of \"]\" gives no values", "[" + repeated("]", 1 << 20), 0, -1, {}},
        {"a megabyte of \"[]\" fills every column",
         repeated("[]", 1 << 19),
         5,
         0,
         {{"quota_used", ""}, {"files_count", "]" + repeated("[]", (1 << 19) - 2).chopped(1)}}},

        // Attribute form.
        {"storage-platform progress", orka, 0, 0, orkaProgress},
        {"the option does not matter to the attribute form", orka, 4, 0, orkaProgress},
        {"a quoted value keeps its blanks and \"=\"",
         R"(<r op="deleted" fname="/a b=c d.txt"/>)",
         4,
         0,
         {{"op", "deleted"}, {"fname", "/a b=c d.txt"}}},
        {"\"/>\" and \">\" inside quotes do not end the element",
         R"(<r fname="a/>b>c" op="x"/>)",
         4,
         0,
         {{"fname", "a/>b>c"}, {"op", "x"}}},
        {"an element closed by \">\" loses its last attribute",
         R"(<r op="deleted" fname="x">)",
         4,
         0,
         {{"op", "deleted"}}},
        {"a blank before \"/>\" keeps the last attribute", R"(<r op="x" />)", 4, 0, {{"op", "x"}}},
        {"entities are decoded",
         R"(<r fname="&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#65;&#x41;&#128512;"/>)",
         4,
         0,
         {{"fname", QString("<a> & \"b\" 'c' AA") + QChar(0xD83D) + QChar(0xDE00)}}},
        {"a line ending in \"/\" after an attribute", R"(<r op="x" /)", 4, 0, {{"op", "x"}}},
        {"a line ending in \"/\" inside a value", R"(<r op="x" fname="y/)", 4, 0, {{"op", "x"}}},
        {"a line ending in \"/\" right after the name", "</", 4, 0, {}},
        {"a line cut in the middle of an attribute", R"(<r op="x" fna)", 4, 0, {{"op", "x"}}},
        {"a line cut in the middle of an entity", R"(<r op="a&am"/>)", 4, 0, {{"op", "a&am"}}},
        {"a line cut in a numeric entity", R"(<r op="a&#x4"/>)", 4, 0, {{"op", "a\x04"}}},
        {"a token ending exactly at the end of the line", R"(<r op="x" )", 4, 0, {{"op", "x"}}},
        {"a quote never closed gives nothing", R"(<r op="x/>)", 4, 0, {}},
        {"a token too short for a value gives it empty", R"(<r k=/>)", 4, 0, {{"k", ""}}},
        {"an empty key", R"(<r ="v"/>)", 4, 0, {{"", "v"}}},
        {"an empty value", R"(<r op=""/>)", 4, 0, {{"op", ""}}},
        {"blanks in a row are skipped", R"(<r   op="x"   fname="y"/>)", 4, 0, {{"op", "x"}, {"fname", "y"}}},
        {"an empty element", "<>", 4, 0, {}},
        {"a tag without attributes", "<r/>", 4, 0, {}},
        {"a first token with \"=\" is read like any other",
         R"(<r=1 op="x"/>)",
         4,
         0,
         {{"<r", ""}, {"op", "x"}}},
        {"text after the element is not read", R"(<r op="x"/> fname="y"/>)", 4, 0, {{"op", "x"}}},
        {"an unquoted value loses its last characters as the tool's lines give",
         "<r op=deleted />",
         4,
         0,
         {{"op", "elete"}}},
        {"NUL inside a value",
         QString(R"(<r op="a)") + QChar(0) + R"(b"/>)",
         4,
         0,
         {{"op", QString("a") + QChar(0) + "b"}}},
        {"a lone surrogate inside a value",
         QString(R"(<r op="a)") + QChar(0xDC00) + R"("/>)",
         4,
         0,
         {{"op", QString("a") + QChar(0xDC00)}}},
        {"a megabyte value", R"(<r fname=")" + kMegabyte + R"("/>)", 4, 0, {{"fname", kMegabyte}}},
        {"a megabyte value never closed", R"(<r fname=")" + kMegabyte, 4, 0, {}},
        {"a megabyte of \"&\" is copied",
         R"(<r fname=")" + repeated("&", 1 << 20) + R"("/>)",
         4,
         0,
         {{"fname", repeated("&", 1 << 20)}}},
        {"a megabyte of unfinished numeric references",
         R"(<r fname=")" + repeated("&#", 1 << 19) + R"("/>)",
         4,
         0,
         {{"fname", repeated("&#", 1 << 19)}}},
        {"a megabyte of attributes", "<r" + repeated(R"( k="v")", 1 << 17) + "/>", 4, 0,
         Fields((1 << 17), {"k", "v"})},
    };
}

} // namespace

// Every shape of line the tool can print, and the broken ones it must survive: the result code and
// every value handed over, in order, after the record was cleared.
TEST(TSSYNCParser, ParsesEachLineShapeIntoTheRecord) {
    for (const LineCase& row : lineCases()) {
        SCOPED_TRACE(row.name);
        RecordingHandler handler;
        // Seeds a leftover pair. If the parser returned early without clearing, even for a refused
        // line, this pair would survive and the size check would fail.
        handler.fields = {{"stale", "from the line before"}};
        EXPECT_EQ(TSSYNCParser::ParseLineStr(row.line, handler, row.option), row.result);
        // Holds for the rows with -1 and -2 as well: the record is cleared exactly once, whatever
        // the line turns out to be.
        EXPECT_EQ(handler.clears, 1);
        EXPECT_EQ(handler.fields.size(), row.fields.size());
        // The size check above does not stop the test, so this guard keeps the loop from indexing
        // past the shorter list when the sizes differ.
        if (handler.fields.size() == row.fields.size()) {
            for (qsizetype i = 0; i < row.fields.size(); ++i) {
                EXPECT_EQ(handler.fields[i].first, row.fields[i].first) << "field " << i;
                EXPECT_EQ(handler.fields[i].second, row.fields[i].second) << "field " << i;
                // QString compares a null and an empty string as equal, so the line above cannot
                // tell them apart. A value that is present but empty, as in "[][]", must not be
                // null.
                EXPECT_FALSE(handler.fields[i].second.isNull()) << "field " << i;
            }
        }
    }
}

TEST(TSSYNCParser, ColumnListsPerOption) {
    // Stops the test on a null list, because the next line dereferences it.
    ASSERT_NE(TSSYNCParser::HeadderForType(0), nullptr);
    EXPECT_EQ(TSSYNCParser::HeadderForType(0)->size(), 10);
    EXPECT_EQ(*TSSYNCParser::HeadderForType(7), *TSSYNCParser::HeadderForType(0));
    // The parentheses around the braced list are needed: the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(*TSSYNCParser::HeadderForType(4), (QStringList{"op", "fname"}));
    EXPECT_EQ(*TSSYNCParser::HeadderForType(1),
              (QStringList{"mod_time", "size", "file_ver", "in_trash", "fname"}));
    EXPECT_EQ(*TSSYNCParser::HeadderForType(2),
              (QStringList{"perm", "size", "file_ver", "mod_time", "fname"}));
    // Compares pointers, not contents: two calls must return the same list object. The check for
    // option 7 above compares contents only.
    EXPECT_EQ(TSSYNCParser::HeadderForType(0), TSSYNCParser::HeadderForType(0)) << "made once";
    // Outside 0 to 8 there is no list at all, which matches the -1 that the table expects for
    // options 9 and -1.
    EXPECT_EQ(TSSYNCParser::HeadderForType(9), nullptr);
    EXPECT_EQ(TSSYNCParser::HeadderForType(-1), nullptr);

    RecordingHandler handler;
    // With no columns to fill, the column parser must report failure and hand over nothing, though
    // the line itself is well formed.
    EXPECT_EQ(TSSYNCParser::FlatParseStringData("[a][b]", handler, {}), -1);
    EXPECT_TRUE(handler.fields.isEmpty());
}

// Values of every length, starting at every place, of characters that differ from "]" in one bit
// or share a byte with it: each value ends exactly at its own "]".
TEST(TSSYNCParser, ValuesEndAtTheirBracketWhateverTheirLengthAndCharacters) {
    // As a UTF-16 unit "]" is 0x005D. The backslash (0x005C) and "^" (0x005E) are its neighbours,
    // 0x5D00 has the byte 5D in its high half, 0x015D and 0xDC5D in the low half, 0x5D5D in both.
    // A search that compared single bytes would end a value too early on the last four.
    const QChar fillers[] = {u'a', u'\\', u'^', QChar(0x5D5D), QChar(0x5D00), QChar(0x015D), QChar(0xDC5D)};
    for (const QChar filler : fillers) {
        for (int length = 0; length <= 9; ++length) {
            // The second value starts at index length + junk + 3: with length 2 and junk 1 the
            // line is "[aa]-[aa][end]" and the value starts at 6. Varying both numbers moves the
            // brackets across the block borders of a search that takes several characters at once.
            for (int junk = 0; junk <= 3; ++junk) {
                const QString value(length, filler);
                const QString line = "[" + value + "]" + QString(junk, u'-') + "[" + value + "][end]";
                SCOPED_TRACE(QString("filler U+%1, length %2, junk %3")
                                 .arg(filler.unicode(), 4, 16, QChar('0'))
                                 .arg(length)
                                 .arg(junk)
                                 .toStdString());
                RecordingHandler handler;
                // Option 3 has three columns, and the last one would swallow any extra "]". The
                // closing "end" keeps both tested values out of that place, so each has to stop at
                // its own bracket.
                ASSERT_EQ(TSSYNCParser::ParseLineStr(line, handler, 3), 0);
                EXPECT_EQ(handler.fields, (Fields{{"mod_time", value}, {"size", value}, {"ver", "end"}}));
            }
        }
    }
}

// A value read as a number gives what QString::toDouble gives for it, to the last bit, including
// counts too large for a double to hold exactly and texts that are no plain count.
TEST(TSSYNCParser, NumbersOfValuesAreReadAsTheGeneralConversionReadsThem) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, and
    // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64 bits. The rows with 20, 21 and
    // 22 zeros after the point are 1e-21 to 1e-23, on both sides of 10^22, the largest power of
    // ten a double holds exactly.
    const QString texts[] = {
        "0000000000000015360",
        "0",
        "0000000000000000000",
        "",
        "100",
        "9007199254740993",
        "9999999999999999999",
        "18446744073709551615",
        "18446744073709551617",
        "00000000000000000000000000000000000000009007199254740993",
        QString(70, u'1'),
        "0." + QString(61, u'0') + "1",
        "123456789012345678.5",
        "9007199254740992.5",
        "0.1",
        "0.3",
        "2.675",
        "1234567.891",
        "3.14159265358979",
        "0." + QString(20, u'0') + "1",
        "0." + QString(21, u'0') + "1",
        "0." + QString(22, u'0') + "1",
        "-.5",
        "-0",
        "+5",
        "-12.5",
        "1.",
        ".5",
        ".",
        "-",
        "+",
        "--1",
        "+-1",
        "1.2.3",
        "1e3",
        "1e400",
        " 7",
        "7 ",
        "1,5",
        "0x10",
        "inf",
        "nan",
        QString(1, QChar(0x0661)),
        "12" + QString(1, QChar(0xFF10)),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const double expected = text.toDouble();
        const double read = TSSYNCParser::NumberOf(text);
        // NaN is unequal even to itself, so an equality check could not pass for it.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(read));
        } else {
            // Plain equality is intended: EXPECT_DOUBLE_EQ would accept a result a few units off
            // in the last place.
            EXPECT_EQ(read, expected);
            // 0.0 and -0.0 compare equal, so only the sign bit shows whether "-0" kept its minus.
            EXPECT_EQ(std::signbit(read), std::signbit(expected));
        }
    }
}

// The token walk never looks at a character past the line, whatever the start.
TEST(TSSYNCParser, LocatesTokenEndsWithoutPassingTheLine) {
    const QString line = R"(<r a="x y" b="/>"/>)";
    // The result is the index where the next token starts. "<r " fills 0 to 2, so the attribute a
    // starts at 3; its token, with the blank after it, runs up to 11.
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, 0), 3);
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, 3), 11) << "the blank inside quotes does not count";
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, 11), line.size() - 1)
        << "the \">\" of the closing \"/>\"";
    // Starting on the closing "/>" or on its ">" gives 0, the end of the element, while a start
    // outside the line gives -1. A caller must not take 0 for a position to go on from.
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, line.size() - 1), 0);
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, line.size() - 2), 0);
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, line.size()), -1);
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, line.size() + 1), -1);
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(line, -1), -1);
    // The text has 8 characters and the result is 9, as if a blank still followed. The token then
    // has the usual one character behind its closing quote, but a caller must limit the cut to the
    // line's real end.
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation("<r a=\"1\"", 3), 9) << "runs to the end: length plus 1";
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation("<r /", 3), 5) << "a last \"/\" is not a closing \"/>\"";
    EXPECT_EQ(TSSYNCParser::LocateNextDataLocation(QString(), 0), -1);

    // Both start with a known text, so the failing call can be seen to leave key and value as they
    // were.
    QString key = "untouched";
    QString value = "untouched";
    EXPECT_EQ(TSSYNCParser::ExtractData("name ", &key, &value), -1);
    EXPECT_EQ(key, "untouched");
    // The split is at the first "=", so a later one stays in the value.
    EXPECT_EQ(TSSYNCParser::ExtractData(R"(k="a=b" )", &key, &value), 0);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(value, "a=b");
    // Nothing follows "=", so there are no quotes to cut off. The value must still be set to
    // empty, not keep "a=b" from the call before.
    EXPECT_EQ(TSSYNCParser::ExtractData("k=", &key, &value), 0);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(value, "");
    // Null for either output is allowed and does not change the result.
    EXPECT_EQ(TSSYNCParser::ExtractData("=", nullptr, nullptr), 0);
}

TEST(TSSYNCParser, WebVariantRefusesDocumentLinesAndKeepsTheLastAttribute) {
    RecordingHandler handler;
    EXPECT_EQ(TSSYNCParser::xmlWebParseStringData(R"(<?xml version="1.0"?>)", handler), -2);
    EXPECT_EQ(TSSYNCParser::xmlWebParseStringData(R"(<tree name="a">)", handler), -2);
    EXPECT_EQ(TSSYNCParser::xmlWebParseStringData("</tree>", handler), -2);
    EXPECT_TRUE(handler.fields.isEmpty());

    // Here an element closed by a plain ">" keeps fname, whereas ParseLineStr drops the last
    // attribute of a line closed that way.
    EXPECT_EQ(TSSYNCParser::xmlWebParseStringData(R"(<item op="x" fname="y">)", handler), 0);
    EXPECT_EQ(handler.fields, (Fields{{"op", "x"}, {"fname", "y"}}));

    // Cut short, the last token is taken as far as it goes, never further.
    for (const QString line : {R"(<item op="x)", R"(<item op=)", "<item o", "<item /"}) {
        SCOPED_TRACE(line.toStdString());
        // One handler serves all the lines, so pairs from the line before must be removed or they
        // would be measured against the wrong line.
        handler.fields.clear();
        EXPECT_EQ(TSSYNCParser::xmlWebParseStringData(line, handler), 0);
        // Key and value are both cut out of the line, so together they can never be longer than
        // it; a greater sum means characters were read beyond its end.
        for (const auto& field : handler.fields)
            EXPECT_LE(field.first.size() + field.second.size(), line.size());
    }
}

TEST(TSSYNCParser, DecodesEntities) {
    using TSSYNCParser_Private::stringByDecodingXMLEntities;
    // Code points above 0xFFFF take two units. 0x1F600 less 0x10000 is 0xF600; its upper ten bits,
    // 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    const QString grinning = QString(QChar(0xD83D)) + QChar(0xDE00);
    const QString lastCharacter = QString(QChar(0xDBFF)) + QChar(0xDFFF);
    // What cannot be decoded is copied unchanged. A numeric reference may lack its ";" but a named
    // one may not, so "&#65 B" gives "A B" while "a&amp" stays. Zero, surrogates and numbers above
    // 0x10FFFF are refused, and "&#xFFFFFFFF00000041;" must not shrink to 0x41, an "A". Decoded
    // text is not decoded again: "&amp;lt;" ends as "&lt;".
    const struct {
        QString text;
        QString decoded;
    } cases[] = {
        {"no entity at all", "no entity at all"},
        {"&amp;&apos;&quot;&lt;&gt;", "&'\"<>"},
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#x4a;&#x4A;", "JJ"},
        {"&#65&#66;C", "ABC"},
        {"&#x2603;", QString(QChar(0x2603))},
        {"&#128512;", grinning},
        {"&#x1F600;", grinning},
        {"&#x1F600", grinning},
        {"&#x10FFFF;", lastCharacter},
        {"&#x110000;", "&#x110000;"},
        {"&#1114112;", "&#1114112;"},
        {"&#xD800;", "&#xD800;"},
        {"&#57343;", "&#57343;"},
        {"&#0;", "&#0;"},
        {"&#x0000;", "&#x0000;"},
        {"&#99999999999999999999999;x", "&#99999999999999999999999;x"},
        {"&#xFFFFFFFF00000041;", "&#xFFFFFFFF00000041;"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#abc;", "&#abc;"},
        {"&#abc", "&#abc"},
        {"&#X41;", "&#X41;"},
        {"&#-65;", "&#-65;"},
        {"&#+65;", "&#+65;"},
        {"&#", "&#"},
        {"&#x", "&#x"},
        {"&nbsp;", "&nbsp;"},
        {"&AMP;", "&AMP;"},
        {"&amp;lt;", "&lt;"},
        {"&", "&"},
        {"a&", "a&"},
        {"&&amp;", "&&"},
        {"R&D &amp; co;", "R&D & co;"},
        {"&unknown &lt;", "&unknown <"},
        {"&#65 B", "A B"},
        {"a&amp", "a&amp"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(stringByDecodingXMLEntities(row.text), row.decoded);
    }
    // Null stays null, so a missing text does not turn into an empty one by passing through the
    // decoder.
    EXPECT_TRUE(stringByDecodingXMLEntities(QString()).isNull());
    EXPECT_TRUE(stringByDecodingXMLEntities(QString("")).isEmpty());
}

// The records are reused line after line: a line that does not parse must leave nothing of the
// line before, and an empty value must stay distinguishable from a missing one.
TEST(TSSYNCParser, RecordsFillFromTheirKeysAndForgetTheLineBefore) {
    FileTransferData transfer;
    // The order must be that of option 0's columns, because the line below is built from this list
    // and filled by position. The getters capture transfer by reference, so they show its state
    // after each later parse too.
    const std::vector<std::pair<const char*, std::function<QString()>>> getters{
        {"offset", [&] { return transfer.OffSet(); }},
        {"size", [&] { return transfer.FileSize(); }},
        {"tottrf_sz", [&] { return transfer.TotalTransfer(); }},
        {"tot_sz", [&] { return transfer.TotalSize(); }},
        {"cum_size", [&] { return transfer.CumalativeSize(); }},
        {"per", [&] { return transfer.Percentage(); }},
        {"rate_trf", [&] { return transfer.TransferRate(); }},
        {"remain_time", [&] { return transfer.RemainingTime(); }},
        {"trf_type", [&] { return transfer.TransferType(); }},
        {"fname", [&] { return transfer.File(); }},
    };
    QString line;
    for (const auto& [key, getter] : getters)
        line += QString("[value of %1]").arg(key);
    ASSERT_EQ(TSSYNCParser::ParseLineStr(line, transfer, 0), 0);
    for (const auto& [key, getter] : getters)
        EXPECT_EQ(getter(), QString("value of %1").arg(key));

    // Neither key is one of the record's: the rate is "rate_trf", and keys match by case, so
    // "FNAME" must leave the file name alone.
    transfer.Data("ignored", "trf_rate");
    transfer.Data("ignored", "FNAME");
    EXPECT_EQ(transfer.File(), "value of fname");

    // Two values are too few for ten columns. The parse fails, yet the record was cleared first,
    // so every getter gives null and not the text of the line before.
    EXPECT_EQ(TSSYNCParser::ParseLineStr("[1][2]", transfer, 0), -1);
    for (const auto& [key, getter] : getters)
        EXPECT_TRUE(getter().isNull()) << key;

    ASSERT_EQ(TSSYNCParser::ParseLineStr(R"(<p per="" fname="a"/>)", transfer, 7), 0);
    // per was present but empty, offset was not in the line at all: the first must be empty
    // without being null, the second null.
    EXPECT_TRUE(transfer.Percentage().isEmpty());
    EXPECT_FALSE(transfer.Percentage().isNull());
    EXPECT_TRUE(transfer.OffSet().isNull());
    EXPECT_EQ(transfer.File(), "a");

    DeleteHandlerData deletion;
    // tot_items_deleted is not among option 4's columns, op and fname, so only the attribute form
    // can deliver it. The bracketed line that follows must therefore leave it null again.
    ASSERT_EQ(TSSYNCParser::ParseLineStr(R"(<r op="deleted" fname="/a &amp; b" tot_items_deleted="3"/>)",
                                         deletion, 4),
              0);
    EXPECT_EQ(deletion.operationStatus(), "deleted");
    EXPECT_EQ(deletion.fileName(), "/a & b");
    EXPECT_EQ(deletion.totalItemsDeleted(), "3");
    ASSERT_EQ(TSSYNCParser::ParseLineStr("[moved successfully][/x]y]", deletion, 4), 0);
    EXPECT_EQ(deletion.operationStatus(), "moved successfully");
    EXPECT_EQ(deletion.fileName(), "/x]y");
    EXPECT_TRUE(deletion.totalItemsDeleted().isNull());
    // A line refused by its first letter clears the record as well.
    EXPECT_EQ(TSSYNCParser::ParseLineStr("Total: 3", deletion, 4), -2);
    EXPECT_TRUE(deletion.operationStatus().isNull());
    EXPECT_TRUE(deletion.fileName().isNull());
}
