/*
 * Feeds hand-built listing replies to the folder collector and raw bytes to the reply decoder. One
 * helper writes a record in the server's form and another reads the names back, so a case compares
 * plain names.
 */
#include "MacRomanText.h"
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"

#include <gtest/gtest.h>

namespace {

// A record without "filePath" adds an empty string instead of being dropped, so it would still
// break a comparison.
QStringList names(const QVariantList& records) {
    QStringList names;
    for (const QVariant& record : records)
        names << record.toMap().value("filePath").toString();
    return names;
}

// "Docs/Child" becomes "//Docs/Child|4096|", the date, then "|40755||". The closing "||" lets
// records be joined by plain concatenation.
QString folderRecord(const QString& path) {
    return "//" + path + "|4096|" + kDate + "|40755||";
}

// Every name the listing of a folder gives must be one path component of a direct child: the
// others are left out and reported, never repaired.
TEST(RemoteFolderListing, KeepsOnlyPlainNamesOfDirectChildren) {
    struct Case {
        const char* label;
        QString folder;
        QString path;
        bool kept;
    };
    const QList<Case> cases{
        {"child of the root", "/", "Plain", true},
        {"child of a folder", "/Docs/Sub", "Docs/Sub/Inner", true},
        {"folder asked with slashes around it", "/Docs/", "Docs/Child", true},
        {"grandchild in a root listing", "/", "a/b", false},
        {"sibling folder's child", "/Docs", "Other/x.txt", false},
        {"child of the root in a folder listing", "/Docs", "x.txt", false},
        {"dot", "/", ".", false},
        {"dot dot", "/", "..", false},
        {"dot dot in a folder", "/Docs", "Docs/..", false},
        {"NUL in the name", "/", QString("nu") + QChar(0) + "l", false},
    };
    // With hidden files shown, "." and ".." cannot drop out merely as hidden names.
    const ShowHiddenFiles hidden(true);
    for (const Case& c : cases) {
        QStringList refused;
        const QVariantList records =
            TSUtility::collectServerFilesOfFolder(folderRecord(c.path), c.folder, &refused);
        EXPECT_EQ(records.size(), c.kept ? 1 : 0) << c.label;
        // A refused entry is reported with its path as the server sent it, "Docs/..", not just the
        // last component.
        EXPECT_EQ(refused, c.kept ? QStringList() : QStringList{c.path}) << c.label;
    }
}

TEST(RemoteFolderListing, HostileRepliesGiveTheGoodRecordsOnly) {
    const ShowHiddenFiles hidden(false);
    const QString good = folderRecord("Good");
    // The good record comes last, in the middle or after 10000 characters of noise, so a reader
    // that gives up at the first bad record would miss it.
    const QList<QPair<const char*, QString>> replies{
        {"empty names", "//|1|d|100644||//||||" + good},
        {"cut records", "//Cut|40||//Cut2||" + good + "//Cut3|1|"},
        {"garbage around", QString(10000, QChar(0x2603)) + "||" + good + "|||||////"},
    };
    for (const auto& [label, reply] : replies) {
        QStringList refused;
        EXPECT_EQ(names(TSUtility::collectServerFilesOfFolder(reply, "/", &refused)), QStringList{"Good"})
            << label;
    }
}

TEST(RemoteFolderListing, RepliesAreReadAsUtf8ElseInTheOlderSingleByteEncoding) {
    // The last case holds the first two of the three bytes of "中". Being incomplete UTF-8, the
    // whole reply is read in the single-byte encoding, where E4 is "‰" and B8 is "∏".
    const QList<QPair<QByteArray, QString>> cases{
        {"plain", "plain"},
        {QString::fromUtf8("é 中.txt").toUtf8(), QString::fromUtf8("é 中.txt")},
        {"caf\x8e", QString::fromUtf8("café")},
        {"\x80\xa5\xdb\xf0\xff", QString::fromUtf8("Ä•€\uf8ffˇ")},
        {"cut \xe4\xb8", QString::fromUtf8("cut ‰∏")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(MacRomanText::decodeReply(bytes), text) << bytes.toHex().constData();
    // Built with a length, since a literal would end at the NUL; the result must be one character,
    // not an empty string.
    EXPECT_EQ(MacRomanText::decode(QByteArray(1, '\0')), QString(QChar(0)));
}

} // namespace
