#include "AccountListingStream.h"
#include "MacRomanText.h"
#include "TSUtility.h"
#include "TSUtilityListingSupport.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QVariantList& records) {
    QStringList names;
    for (const QVariant& record : records)
        names << record.toMap().value("filePath").toString();
    return names;
}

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
    const ShowHiddenFiles hidden(true);
    for (const Case& c : cases) {
        QStringList refused;
        const QVariantList records =
            TSUtility::collectServerFilesOfFolder(folderRecord(c.path), c.folder, &refused);
        EXPECT_EQ(records.size(), c.kept ? 1 : 0) << c.label;
        EXPECT_EQ(refused, c.kept ? QStringList() : QStringList{c.path}) << c.label;
    }
}

TEST(RemoteFolderListing, HostileRepliesGiveTheGoodRecordsOnly) {
    const ShowHiddenFiles hidden(false);
    const QString good = folderRecord("Good");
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
    const QList<QPair<QByteArray, QString>> cases{
        {"plain", "plain"},
        {QString::fromUtf8("é 中.txt").toUtf8(), QString::fromUtf8("é 中.txt")},
        {"caf\x8e", QString::fromUtf8("café")},
        {"\x80\xa5\xdb\xf0\xff", QString::fromUtf8("Ä•€\uf8ffˇ")},
        {"cut \xe4\xb8", QString::fromUtf8("cut ‰∏")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(MacRomanText::decodeReply(bytes), text) << bytes.toHex().constData();
    EXPECT_EQ(MacRomanText::decode(QByteArray(1, '\0')), QString(QChar(0)));
}

// A listing read piece by piece as it arrives must give what the whole reply gives, wherever the
// bytes that arrive end (inside a separator, a "|||" run or a character of several bytes) and
// whatever the size of the pieces it is cut into.
TEST(RemoteFolderListing, AReplyReadInPiecesGivesTheEntriesOfTheWholeReply) {
    const QByteArray good = "//Docs/Good|4096|" + kDate.toUtf8() + "|40755||";
    // Long enough to be cut: no piece is given before the reply is surely longer than an empty one.
    const QByteArray lead = good + "//Docs/lead 1|1|d|1||//Docs/lead 2|1|d|1||";
    const QList<QPair<const char*, QByteArray>> replies{
        {"plain records", good + "//Docs/a.txt|1|d|100644||//Docs/b.txt|2|d|100644||"},
        {"bar runs and empty records",
         "|||" + lead + "||||//Docs/c|3|d|1|||//Docs/d|4|d|1|||||//Docs/e|5|d|1"},
        {"characters of several bytes", QString::fromUtf8("//Docs/é 中 😀.txt|9|d|100644||").toUtf8() + lead},
        {"byte order marks", "\xef\xbb\xbf" + lead + "\xef\xbb\xbf//Docs/\xef\xbb\xbfmark|1|d|1||"},
        {"refused and hidden names", "//Docs/a/b|1|d|1||//Other/x|1|d|1||//Docs/.hidden|1|d|1||" + lead},
        {"no separator at the end", lead + "//Docs/last|5|d|100644"},
    };
    const ShowHiddenFiles hidden(false);
    for (const auto& [label, reply] : replies) {
        QStringList wholeRefused;
        const QVariantList whole =
            TSUtility::collectServerFilesOfFolder(MacRomanText::decodeReply(reply), "/Docs", &wholeRefused);
        ASSERT_FALSE(whole.isEmpty()) << label;
        for (const qsizetype least : {qsizetype(1), qsizetype(40), qsizetype(64 * 1024)}) {
            for (const qsizetype size :
                 {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), reply.size()}) {
                AccountListingStream stream(least);
                QVariantList pieces;
                QStringList refused;
                int count = 0;
                const auto read = [&](const AccountListingStream::Piece& piece) {
                    const std::optional<QString> text = AccountListingStream::text(piece);
                    ASSERT_TRUE(text.has_value()) << label;
                    pieces += TSUtility::collectServerFilesOfFolder(*text, "/Docs", &refused);
                    ++count;
                };
                for (qsizetype at = 0; at < reply.size(); at += size)
                    for (const auto& piece :
                         stream.add(QByteArrayView(reply).sliced(at, std::min(size, reply.size() - at))))
                        read(piece);
                read(stream.finish());
                EXPECT_EQ(describe(pieces), describe(whole)) << label << " in pieces of " << size;
                EXPECT_EQ(refused, wholeRefused) << label << " in pieces of " << size;
                if (least == 1) {
                    EXPECT_GE(count, 2) << label << " was not cut";
                }
            }
        }
    }
}

// What only the whole reply tells: a reply of 20 characters or fewer is an empty folder, and one
// that is no UTF-8 is to be read again in the older encoding.
TEST(RemoteFolderListing, AReplyReadInPiecesLeavesShortAndOlderEncodedRepliesToTheWhole) {
    const QByteArray record = "//a|1|d|4||";
    const struct {
        const char* label;
        QByteArray reply;
        int entries;
        bool utf8;
    } cases[] = {
        {"20 characters", "//a|1|d|4||//bcdefgh", 0, true},
        {"20 characters of more bytes", QString::fromUtf8("//ä|1|d|4||//bcdéfgh").toUtf8(), 0, true},
        {"20 characters of three bytes each", QString::fromUtf8("//中|1|d|4||//中中中中中中中").toUtf8(), 0,
         true},
        {"21 characters", "//a|1|d|4||//bcdefghi", 1, true},
        {"older encoding after good records", record.repeated(20) + "//caf\x8e|1|d|4||", 0, false},
        {"older encoding in the first record", "//caf\x8e|1|d|4||" + record.repeated(20), 0, false},
    };
    const ShowHiddenFiles hidden(false);
    for (const auto& c : cases) {
        AccountListingStream stream(1);
        QVariantList entries;
        bool utf8 = true;
        const auto read = [&](const AccountListingStream::Piece& piece) {
            const std::optional<QString> text = AccountListingStream::text(piece);
            utf8 = utf8 && text.has_value();
            if (text)
                entries += TSUtility::collectServerFilesOfFolder(*text, "/", nullptr);
        };
        for (const char byte : c.reply)
            for (const auto& piece : stream.add(QByteArrayView(&byte, 1)))
                read(piece);
        read(stream.finish());
        EXPECT_EQ(utf8, c.utf8) << c.label;
        if (c.utf8) {
            EXPECT_EQ(entries.size(), c.entries) << c.label;
        }
    }
}

} // namespace
