#include "ListingReplyReader.h"
#include "RemoteListingJob.h"
#include "RemoteRows.h"
#include "TSUtility.h"

#include <gtest/gtest.h>

namespace {

// A listing far longer than one text the reader hands to a thread, with what must not move where
// the reader cuts it: "|||" runs, records of no name or of names that are no file names, hidden
// names, names of several bytes, folders and files in both cases, names equal but for their case.
QByteArray longListing() {
    QByteArray reply;
    for (int row = 0; row < 6000; ++row) {
        const QByteArray number = QByteArray::number(row);
        QByteArray name;
        switch (row % 7) {
        case 0:
            name = "Folder " + number;
            break;
        case 1:
            name = "a/b" + number;
            break;
        case 2:
            name = ".hidden" + number;
            break;
        case 3:
            name = QString::fromUtf8("é 中 %1.txt").arg(row).toUtf8();
            break;
        default:
            // Names equal but for their case, far apart, must keep the server's order.
            name = row % 500 == 4 ? (row % 1000 == 4 ? "twin.txt" : "Twin.txt")
                                  : (row % 2 ? "doc " : "Doc ") + number + ".odt";
        }
        reply += "//" + name + "|" + number + "|2026-12-01 10:00:00|" + (row % 7 ? "100644" : "40755");
        reply += row % 11 == 0 ? "|||" : "||";
    }
    return reply;
}

QStringList pathsOf(const QList<TreeNode::Ptr>& rows) {
    QStringList paths;
    for (const TreeNode::Ptr& row : rows)
        paths << row->nodePath();
    return paths;
}

QStringList namesOf(const QVariantList& entries) {
    QStringList names;
    for (const QVariant& entry : entries)
        names << entry.toMap().value("filePath").toString();
    return names;
}

} // namespace

// However the reply arrives, the reader's entries, names and rows are those of the whole reply
// read at once: the same names in the same order, none lost or doubled where the reply was cut; a
// reply that turns out to be no UTF-8 far into it is read again as a whole, in the older encoding.
TEST(ListingReplyReader, ALongReplyInAnyPiecesGivesTheWholeReplysEntriesAndRows) {
    RemoteAccount account;
    account.accountUser = "ann";
    account.storageUser = "ann";
    const QByteArray utf8 = longListing();
    QByteArray older = utf8;
    older.insert(older.indexOf("||//", older.size() * 3 / 4) + 2, "//caf\x8e|1|2026-12-01 10:00:00|100644||");
    for (const QByteArray& reply : {utf8, older}) {
        const QVariantList whole = RemoteListingJob::entriesOfReply(reply, account, "/");
        const QStringList wholeRows = pathsOf(RemoteRows::ofRoot(whole));
        QStringList namesInPlaces;
        for (int place = 0; place < RemoteRows::kPlaces; ++place)
            for (const QString& name : namesOf(whole))
                if (RemoteRows::placeOf({}, name) == place)
                    namesInPlaces << name;
        ASSERT_GT(whole.size(), 3000);

        for (const qsizetype size : {qsizetype(4093), qsizetype(100000), reply.size()}) {
            for (const bool forBrowser : {true, false}) {
                ListingReplyReader reader(account, "/", forBrowser);
                for (qsizetype at = 0; at < reply.size(); at += size)
                    reader.add(QByteArrayView(reply).sliced(at, std::min(size, reply.size() - at)));
                reader.finish();
                if (!forBrowser) {
                    EXPECT_EQ(reader.entries(), whole) << "in pieces of " << size;
                    EXPECT_EQ(reader.takeNames(), namesOf(whole)) << "in pieces of " << size;
                    EXPECT_TRUE(reader.takeRows().isEmpty());
                    continue;
                }
                EXPECT_TRUE(reader.entries().isEmpty());
                EXPECT_EQ(reader.takeNames(), namesInPlaces) << "in pieces of " << size;
                EXPECT_EQ(pathsOf(reader.takeRows()), wholeRows) << "in pieces of " << size;
            }
        }
    }
    EXPECT_TRUE(
        namesOf(RemoteListingJob::entriesOfReply(older, account, "/")).contains(QString::fromUtf8("café")));
}
