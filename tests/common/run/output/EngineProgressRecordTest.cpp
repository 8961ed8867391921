/*
 * Checks how the text of an engine's output chunk becomes progress records, in both the bracketed
 * and the attribute form. Helpers build lines with known numbers, and readChunk passes them
 * through EngineProgressRecord::forEachLine, keeping one entry per reported line, empty where the
 * line is no record. The tests then compare labels, paths, numbers and rates with literals or with
 * what TSSYNCParser reads from the same line. The last test reads many lines in one chunk, to show
 * that kept records do not change as later lines are read.
 */
#include "EngineProgressRecord.h"
#include "FileTransferData.h"
#include "TSSYNCParser.h"

#include <QList>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Zero-fills to 19 digits, so 2048 becomes fifteen zeros and "2048".
QString padded(qint64 value) {
    return QString("%1").arg(value, 19, 10, QChar('0'));
}

// A record of the classic tool, padded past the length of its other lines as the tool pads it.
QString classicRecord(const QString& type, const QString& file, int percent) {
    // The place of a field decides its meaning: offset 2048, size 4096, total transfer 8192, then
    // a zero the tests here do not check, then cumulative size 512. The five padded fields alone
    // take 105 characters, so a record stays long enough even with an empty file name.
    return "[" + padded(2048) + "][" + padded(4096) + "][" + padded(8192) + "][" + padded(0) + "][" +
           padded(512) + "][" + QString::number(percent) + "][1.00MB/s][00:00:01][" + type + "][" + file +
           "]";
}

using Direction = EngineProgressRecord::Direction;

// The size of the result is the number of lines reported, so a test can tell a line that is no
// record (an empty entry) from one that was skipped (no entry).
QList<std::optional<EngineProgressRecord>> readChunk(const QString& text,
                                                     Direction direction = Direction::Backup) {
    QList<std::optional<EngineProgressRecord>> lines;
    // The callback gets a reference to a record that is refilled for the next line, so the list
    // has to take a copy.
    EngineProgressRecord::forEachLine(text, direction,
                                      [&](const std::optional<EngineProgressRecord>& r) { lines << r; });
    return lines;
}

// Carries the same numbers and rate as classicRecord at 100 per cent, so one set of expectations
// fits both forms.
QString attributeRecord(const QString& type, const QString& file) {
    return "<file offset=\"2048\" size=\"4096\" tottrf_sz=\"8192\" cum_size=\"512\" per=\"100\" "
           "rate_trf=\"1.00MB/s\" trf_type=\"" +
           type + "\" fname=\"" + file + "\" padding=\"" + QString(40, 'x') + "\"/>";
}

// The tool prints the same short types both ways; a long type names the direction it belongs to,
// and one of the other direction, like any other type, gives no label. Both forms alike.
TEST(EngineProgressRecord, TransferTypesAreNamedByTheRunsDirection) {
    // An empty label does not mean a rejected line: the record is still read and has its path.
    // "full" is listed because types are matched by case.
    const struct {
        const char* type;
        const char* backup;
        const char* restore;
    } cases[] = {
        {"FULL", "[Full Backup]", "[Full Restore]"},
        {"FULL RESUMED", "[Full Backup]", "[Full Restore]"},
        {"Full Backup", "[Full Backup]", ""},
        {"Full Restore", "", "[Full Restore]"},
        {"INCREMENTAL", "[Incremental Backup]", "[Incremental Restore]"},
        {"Incremental Backup", "[Incremental Backup]", ""},
        {"Incremental Restore", "", "[Incremental Restore]"},
        {"FILE IN SYNC", "[Sync File]", "[Sync File]"},
        {"Sync File", "[Sync File]", "[Sync File]"},
        {"full", "", ""},
        {"DELETED", "", ""},
    };
    // Each of the 11 types is read in both forms and both directions, 44 chunks in all.
    for (const auto& c : cases)
        for (const QString& line :
             {classicRecord(c.type, "home/alice/a.txt", 100), attributeRecord(c.type, "home/alice/a.txt")})
            for (const auto& [direction, label] :
                 {std::pair(Direction::Backup, c.backup), std::pair(Direction::Restore, c.restore)}) {
                const QList<std::optional<EngineProgressRecord>> lines = readChunk(line + "\n", direction);
                const bool restore = direction == Direction::Restore;
                // Stops the test before lines[0] is touched if nothing was reported.
                ASSERT_EQ(lines.size(), 1) << c.type;
                ASSERT_TRUE(lines[0].has_value()) << c.type;
                // The first character in the message, "[" or "<", tells which form failed.
                EXPECT_EQ(lines[0]->label, label)
                    << c.type << (restore ? ", restore" : ", backup") << ", " << line.left(1).toStdString();
                EXPECT_EQ(lines[0]->path, "/home/alice/a.txt") << c.type;
            }
}

TEST(EngineProgressRecord, RecordsOfBothFormsAreReadAndOtherLinesCountAsNone) {
    // Label, path and complete count only where record is true. Complete follows the percentage:
    // 100 gives true, 40 gives false.
    const struct {
        const char* name;
        QString line;
        bool record;
        const char* label;
        const char* path;
        bool complete;
    } cases[] = {
        {"classic full", classicRecord("FULL", "home/alice/a b.txt", 100), true, "[Full Backup]",
         "/home/alice/a b.txt", true},
        {"classic incremental", classicRecord("INCREMENTAL", "home/alice/ü.txt", 40), true,
         "[Incremental Backup]", "/home/alice/ü.txt", false},
        {"classic in sync", classicRecord("FILE IN SYNC", "home/alice/same", 100), true, "[Sync File]",
         "/home/alice/same", true},
        {"Orka attribute form",
         "<file offset=\"2048\" size=\"4096\" tottrf_sz=\"8192\" cum_size=\"512\" per=\"100\" "
         "rate_trf=\"1.00MB/s\" trf_type=\"Full Backup\" fname=\"home/alice/orka.txt\" "
         "padding=\"xxxxxxxx\"/>",
         true, "[Full Backup]", "/home/alice/orka.txt", true},
        {"no file", classicRecord("FULL", "(null)", 100), false, "", "", false},
        {"short line", "sending incremental file list", false, "", "", false},
        {"long text of no form", QString(200, 'x'), false, "", "", false},
        {"megabytes in one line", "[" + QString(4 * 1024 * 1024, '[') + "]", false, "", "", false},
        {"not UTF-8", QString::fromUtf8(QByteArray(300, '\xff')), false, "", "", false},
    };
    for (const auto& c : cases) {
        // The second line break adds an empty line, which must not be reported as an entry.
        const QList<std::optional<EngineProgressRecord>> lines = readChunk(c.line + "\n\n");
        ASSERT_EQ(lines.size(), 1) << c.name << ": empty lines are no lines";
        ASSERT_EQ(lines[0].has_value(), c.record) << c.name;
        if (!c.record)
            continue;
        EXPECT_EQ(lines[0]->label, c.label) << c.name;
        EXPECT_EQ(lines[0]->path, c.path) << c.name;
        EXPECT_EQ(lines[0]->complete, c.complete) << c.name;
        // The records above all carry the helpers' numbers, so these expectations need no column
        // in the table.
        EXPECT_EQ(lines[0]->size, 4096) << c.name;
        EXPECT_EQ(lines[0]->offset, 2048) << c.name;
        EXPECT_EQ(lines[0]->totalTransfer, 8192) << c.name;
        EXPECT_EQ(lines[0]->cumulativeSize, 512) << c.name;
        EXPECT_EQ(lines[0]->rate, "1.00MB/s") << c.name;
    }
}

// The attribute form read straight from the line gives what the parser's progress record holds:
// entities decoded, the last of two attributes of one name, a missing one and one lost to ">".
TEST(EngineProgressRecord, AttributeRecordsHoldWhatTheParsersRecordHolds) {
    // Keeps the short lines long enough to count as records: the "(null)" one would have only 28
    // characters without it, and a 75-character line is still no record.
    const QString padding = " padding=\"" + QString(60, 'x') + "\"";
    const QString lines[] = {
        "<p offset=\"&#49;0\" size=\"4096\" tottrf_sz=\"8192\" cum_size=\"&#x35;12\" per=\"&#49;00\" "
        "rate_trf=\"1&#46;5kB/s\" trf_type=\"FULL\" fname=\"R&amp;D/a&#x20;b &lt;c&gt;.txt\"" +
            padding + "/>",
        "<p size=\"1\" size=\"2\" sizes=\"3\" fname=\"first\" fname=\"second\" per=\"100\"" + padding + "/>",
        "<p size=\"1\" fname=\"&amp;a\" fname=\"b\" fname=\"&lt;c\" per=\"40\"" + padding + "/>",
        "<p size=\"5\" trf_type=\"Sync File\"" + padding + " fname=\"lost to the angle\">",
        "<p size=\"5\" fname=\"(null)\"" + padding + "/>",
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        FileTransferData data;
        // The parser accepts the "(null)" line too and returns 0; only forEachLine turns it into
        // no record, which the has_value check below allows for.
        ASSERT_EQ(TSSYNCParser::ParseLineStr(line, data, 0), 0);
        // No line break follows here, so the last line of a chunk must be read without one.
        const QList<std::optional<EngineProgressRecord>> read = readChunk(line);
        ASSERT_EQ(read.size(), 1);
        ASSERT_EQ(read[0].has_value(), data.File() != "(null)");
        if (!read[0])
            continue;
        // The leading slash is added only to a name that is there; an empty or missing one must
        // not become "/".
        EXPECT_EQ(read[0]->path, data.File().isEmpty() ? QString() : "/" + data.File());
        EXPECT_EQ(read[0]->size, data.FileSize().toDouble());
        EXPECT_EQ(read[0]->offset, data.OffSet().toDouble());
        EXPECT_EQ(read[0]->totalTransfer, data.TotalTransfer().toDouble());
        EXPECT_EQ(read[0]->cumulativeSize, data.CumalativeSize().toDouble());
        EXPECT_EQ(read[0]->complete, data.Percentage().toDouble() == 100.0);
        EXPECT_EQ(read[0]->rate, data.TransferRate());
        // Null and empty strings compare equal in Qt, so the check above cannot tell a missing
        // rate from an empty one.
        EXPECT_EQ(read[0]->rate.isNull(), data.TransferRate().isNull());
    }
    // The loop only compares the two readers with each other, so an error they shared would pass.
    // These literals fix the decoded values: "&#x35;12" is 512, "&#49;00" is 100 and "1&#46;5kB/s"
    // is "1.5kB/s".
    const QList<std::optional<EngineProgressRecord>> first = readChunk(lines[0]);
    ASSERT_TRUE(first[0]);
    EXPECT_EQ(first[0]->path, "/R&D/a b <c>.txt");
    EXPECT_EQ(first[0]->rate, "1.5kB/s");
    EXPECT_EQ(first[0]->cumulativeSize, 512);
    EXPECT_TRUE(first[0]->complete);
}

// One chunk is read into one record refilled line after line: what a reader keeps of a line stays
// as it was, whatever the lines after it hold, and a line that is no record leaves nothing behind.
TEST(EngineProgressRecord, RecordsKeptFromAChunkKeepTheirOwnTexts) {
    // Has no rate_trf, so its rate must be null although the records before it had one.
    const QString orka = "<file offset=\"1\" size=\"2\" tottrf_sz=\"3\" cum_size=\"0\" per=\"50\" "
                         "trf_type=\"INCREMENTAL\" fname=\"home/alice/orka/a much longer name.txt\" "
                         "padding=\"xxxxxxxx\"/>";
    // Long names come before short ones, and full fields before empty ones, so that text left over
    // from an earlier line would show: "/home/b" follows a much longer path.
    const struct {
        QString line;
        bool record;
        const char* path;
        QString rate;
    } lines[] = {
        {classicRecord("FULL", "home/alice/a rather long file name.txt", 100), true,
         "/home/alice/a rather long file name.txt", "1.00MB/s"},
        {classicRecord("FULL", "home/b", 100).replace("1.00MB/s", "9kB/s"), true, "/home/b", "9kB/s"},
        {classicRecord("FULL", "(null)", 100), false, "", ""},
        {orka, true, "/home/alice/orka/a much longer name.txt", QString()},
        {classicRecord("FULL", "", 100).replace("1.00MB/s", ""), true, "", ""},
        {"sending incremental file list", false, "", ""},
        {classicRecord("FULL", "c", 100), true, "/c", "1.00MB/s"},
    };
    QString chunk;
    for (const auto& line : lines)
        chunk += line.line + "\n";
    // Nothing is compared until all seven lines are read, as a kept record could only be spoiled
    // by a later line.
    const QList<std::optional<EngineProgressRecord>> read = readChunk(chunk);
    // Lines that are no records hold their place in the result, so index i means the same line in
    // both lists.
    ASSERT_EQ(read.size(), std::size(lines));
    for (qsizetype i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read[i].has_value(), lines[i].record);
        if (!lines[i].record)
            continue;
        EXPECT_EQ(read[i]->path, lines[i].path);
        EXPECT_EQ(read[i]->rate, lines[i].rate);
        EXPECT_EQ(read[i]->rate.isNull(), lines[i].rate.isNull()) << "a missing rate stays missing";
    }
}

} // namespace
