#include "AccountServiceWorld.h"
#include "StandinWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

// The whole-account listing, its presence poll and the delete requests of the daemon.
class AccountServiceFileList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started()) << world.startOutput().toStdString();
        world.putAccount("carol", {{"password", "p+w"}, {"kind", "classic"}});
        store("Documents/report 2012.txt", "1234");
        // The name mixes characters that have a meaning in a query or a URL, so a missed or
        // doubled decoding would show up as a different file.
        store("Documents/a+b&c#d%e it's.txt", "x");
        store("top.txt", "12345");
        store("Old/one.txt", "1");
        store("Old/Deeper/two.txt", "22");
    }
    QString stored(const QString& relative) const { return world.storage() + "/data/carol/" + relative; }
    void store(const QString& relative, const QByteArray& contents) const {
        writeText(stored(relative), contents);
    }
    QByteArray get(const QString& path, const QByteArray& query) const {
        return world.get(Scheme::Https, path, query).body;
    }

    AccountServiceWorld world;
};

} // namespace

TEST_F(AccountServiceFileList, PreparesTheListingThePollSeesItAndTheDeleteRemovesIt) {
    EXPECT_EQ(get("/cgi-bin/ldb_file_present.cgi", "user=carol&num=1"), "filelist:no");
    get("/cgi-bin/localdb_list_files_server_long.cgi", "user=carol&passwd=p%2Bw");
    EXPECT_EQ(get("/cgi-bin/ldb_file_present.cgi", "user=carol&num=1"), "filelist:yes");
    EXPECT_EQ(get("/cgi-bin/ldb_file_present.cgi", "user=carol&num=2"), "filelist:yes");

    const QString listing = QString::fromUtf8(fileContents(stored("filelist_final.ldb")));
    // A blank line separates the folders. The stored files make four of them: the account's root,
    // Documents, Old and Old/Deeper.
    const QStringList blocks = listing.split("\n\n");
    ASSERT_EQ(blocks.size(), 4) << listing.toStdString();
    EXPECT_TRUE(blocks.at(0).startsWith("/srv/acct/u/carol:\n"));
    EXPECT_TRUE(blocks.at(1).startsWith("/srv/acct/u/carol/Documents:\n"));
    EXPECT_TRUE(listing.contains(" 4 ") && listing.contains("+0000 report 2012.txt\n"))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains("+0000 a+b&c#d%e it's.txt\n"));
    EXPECT_TRUE(listing.contains("\ndrwxr-xr-x 2 carol staff "));

    get("/cgi-bin/delete_mac_long_1206.cgi",
        "user=carol&password=p%2Bw&path1=filelist_final.ldb&path2=filelist.ldb");
    EXPECT_FALSE(QFileInfo::exists(stored("filelist_final.ldb")));
    EXPECT_EQ(get("/cgi-bin/ldb_file_present.cgi", "user=carol&num=2"), "filelist:no");
}

TEST_F(AccountServiceFileList, AWrongPasswordIsRefusedAndNeverAnsweredYes) {
    EXPECT_EQ(get("/cgi-bin/localdb_list_files_server.cgi", "user=carol&passwd=wrong"), "Invalid account.");
    EXPECT_FALSE(QFileInfo::exists(stored("filelist_final.ldb")));
    // The poll takes no password, so an unknown user is the case it has to refuse.
    EXPECT_EQ(get("/cgi-bin/ldb_file_present.cgi", "user=nobody&num=2"), "Invalid account.");
    EXPECT_EQ(get("/cgi-bin/delete_mac_1206.cgi", "user=carol&password=wrong&path1=%2Ftop.txt"),
              "Invalid account.");
    EXPECT_TRUE(QFileInfo::exists(stored("top.txt")));
}

TEST_F(AccountServiceFileList, DeletesDecodedPathsAndNamesEveryFileRemoved) {
    // Percent-decoding comes first, then the placeholders: in path2
    // "aplus_encode_macband_encode_macc" becomes "a+b&c". path1 names nothing stored, path4 climbs
    // out of the account and path5 is missing, so none of these three adds a line to the reply.
    const QByteArray reply = get("/cgi-bin/delete_mac_long_1206.cgi",
                                 "user=carol&password=p%2Bw"
                                 "&path1=%2FDocuments%2Fa%2Bbplus_encode_mac%2Fx"
                                 "&path2=%2FDocuments%2Faplus_encode_macband_encode_macc%23d%25e%20it%27s.txt"
                                 "&path3=%2FOld&path4=%2F..%2Fescape&path5=%2Fmissing.txt");
    EXPECT_FALSE(QFileInfo::exists(stored("Documents/a+b&c#d%e it's.txt")));
    EXPECT_FALSE(QFileInfo::exists(stored("Old")));
    EXPECT_TRUE(QFileInfo::exists(stored("Documents/report 2012.txt")));
    // Sorting keeps the comparison independent of the order in which the service removes files. A
    // deleted folder is reported through the files in it, with no line of its own.
    QStringList lines = QString::fromUtf8(reply).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"unlink /srv/acct/carol//Documents//a+b&c#d%e it's.txt",
                                  "unlink /srv/acct/carol//Old//Deeper//two.txt",
                                  "unlink /srv/acct/carol//Old//one.txt"}));
}
