/*
 * Throws randomly assembled text at the remote listing parsers and the search splitters. One set
 * of 3000 strings is built first and used in three shapes: joined into one text for the account
 * server and Orka parsers, stored as an array in a property list for the file parser, and one
 * string at a time for the splitters. A parser passes when no record it returns has an empty name.
 * The splitters' results are not looked at, so for them returning at all is the test.
 */
#include "PropertyList.h"
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <random>

// --- Hostile input ---

namespace {

// Lines built from the pieces the parsers look for, in random order and length, with a fixed
// seed so that a failure repeats.
QStringList hostileLines(int count) {
    const QStringList pieces = {"[",
                                "]",
                                "/",
                                "//",
                                "|",
                                "||",
                                "\n",
                                " ",
                                "  ",
                                "\"",
                                ".",
                                "d",
                                "-",
                                "0",
                                "4",
                                "_MAC",
                                "BackUp_nightly.",
                                "_",
                                "é",
                                "😀",
                                "\r",
                                "\t",
                                "x",
                                "12345",
                                ".idxlist",
                                QString(QChar(0)),
                                QString(QChar(0xD800)),
                                QString(QChar(0xFFFF)),
                                "-rw-r--r--         1234 2012/01/05 10:00:00 "};
    // The engine's number sequence is fixed by the C++ standard but the distributions' use of it
    // is not, so the same seed can give other lines with another standard library.
    std::mt19937 random(20120105);
    std::uniform_int_distribution<int> length(0, 60);
    // Both bounds are inclusive, hence the 1 taken off; without it pieces.at could be asked for an
    // index one past the end.
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line;
        for (int n = length(random); n > 0; --n)
            line += pieces.at(piece(random));
        lines.append(line);
    }
    return lines;
}

void expectNamedRecords(const QVariantList& records) {
    for (const QVariant& entry : records)
        EXPECT_FALSE(entry.toMap().value("filePath").toString().isEmpty()) << describe(entry);
}

} // namespace

TEST(TSUtility, HostileListingsGiveOnlyNamedRecords) {
    const TempRoot root;
    const ShowHiddenFiles hidden(true);
    const QStringList lines = hostileLines(3000);
    expectNamedRecords(TSUtility::collectServerFilesForUser(lines.join(QString()), "alice"));
    expectNamedRecords(TSUtility::collectOrkaServerFiles("/", lines.join(QString())));
    const QString file = root.path("hostile.plist");
    // One of the pieces is a NUL character, which XML 1.0 text cannot hold, so the format matters
    // here.
    ASSERT_TRUE(PropertyList::write(file, QVariant(lines), PropertyList::Format::Binary));
    expectNamedRecords(TSUtility::collectServerFilesInFileIsSnapshotEnabled("/", file, false));
    for (const QString& line : lines) {
        SearchFields out;
        QString version2;
        TSUtility::parsedEntriesForOutputInfoSearch1(line, &out.size, &out.path, &out.date, &out.version);
        // The last argument is 1 or 0 by the parity of the line's length, so lines of odd and even
        // length take different settings.
        TSUtility::
            parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
                line, &out.size, &out.path, &out.date, &out.version, &out.permission, &version2,
                line.size() % 2);
        TSUtility::parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate(line, &out.size,
                                                                                    &out.path, &out.date);
        TSUtility::parsedEntriesForInfo(line, &out.size, &out.path);
        TSUtility::snapshotVersion(line);
    }
}
