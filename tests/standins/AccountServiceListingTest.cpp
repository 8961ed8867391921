#include "AccountServiceWorld.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

class AccountServiceListing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started()) << world.startOutput().toStdString();
        world.putAccount("carol", {{"password", "p+w"}, {"kind", "classic"}});
        makeFile("data/carol/Documents/report.txt", "1234");
        makeFile("data/carol/a+b&c*d/inner.txt", "x");
        QDir().mkpath(world.storage() + "/data/carol/Empty");
    }

    // Takes a path relative to the whole storage folder, so it can fill other accounts and
    // snapshots too. Parent folders are made first because opening a QFile does not create them,
    // and the file is flushed and closed when it goes out of scope.
    void makeFile(const QString& relative, const QByteArray& contents) {
        const QString path = world.storage() + "/" + relative;
        QDir().mkpath(path.section('/', 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // The records' paths, as the client's parser cuts them.
    static QStringList names(const QByteArray& reply) {
        QStringList names;
        for (const QString& record : QString::fromUtf8(reply).split("||", Qt::SkipEmptyParts)) {
            // A record carries its data after the first "//", as path, size, time and mode joined
            // by single bars. Anything without exactly four fields is skipped, so the lone newline
            // sent for an empty folder yields no name.
            const QStringList fields = record.section("//", 1, 1).split('|');
            if (fields.size() == 4)
                names += fields[0];
        }
        return names;
    }

    AccountServiceWorld world;
};

TEST_F(AccountServiceListing, ListsAFolderByGetAndByFormPost) {
    const QByteArray byGet = world
                                 .get(Scheme::Https, "/cgi-bin/list_files_mac_new.cgi",
                                      "user=carol&passwd=p%2Bw&path=%2FDocuments")
                                 .body;
    // Paths are relative to the account's root, not to the folder that was asked for.
    EXPECT_EQ(names(byGet), QStringList{"Documents/report.txt"});
    const QStringList fields = QString::fromUtf8(byGet).section("//", 1, 1).section("||", 0, 0).split('|');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[1], "4");
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").match(fields[2]).hasMatch())
        << fields[2].toStdString();
    // The last field tells the kinds apart: it starts with 100 for this file and with 40 for the
    // folders in the root listing below.
    EXPECT_TRUE(fields[3].startsWith("100"));

    // The application's form post: raw password with a "+" that must stay a "+".
    const QByteArray byPost =
        world
            .post(Scheme::Https, "/cgi-bin/list_files_mac_new_long.cgi",
                  "application/x-www-form-urlencoded; charset=utf-8", "user=carol&passwd=p+w&path=/")
            .body;
    const QStringList root = names(byPost);
    // Only the top level is listed, and the order is pinned: capitals sort before small letters,
    // which puts "a+b&c*d" last.
    EXPECT_EQ(root, (QStringList{"Documents", "Empty", "a+b&c*d"}));
    EXPECT_TRUE(byPost.contains("//Documents|") && byPost.contains("|40"));
}

TEST_F(AccountServiceListing, PathPlaceholdersAreDecodedAfterPercentDecoding) {
    const QByteArray reply =
        world
            .get(Scheme::Https, "/cgi-bin/list_files_mac_new.cgi",
                 "user=carol&passwd=p%2Bw&path=%2Faplus_encode_macband_encode_maccstar_encode_macd")
            .body;
    EXPECT_EQ(names(reply), QStringList{"a+b&c*d/inner.txt"});
}

TEST_F(AccountServiceListing, RefusesWrongAccountsAndPathsThatLeaveTheAccount) {
    world.putAccount("dave", {{"password", "pw"}, {"kind", "classic"}});
    // The second account's folder really exists, so the "/../dave" case below is refused for
    // leaving the account and not for being missing.
    makeFile("data/dave/secret.txt", "s");
    const char* const path = "/cgi-bin/list_files_mac_new.cgi";
    struct Case {
        const char* query;
        const char* reply;
    };
    for (const Case& c :
         {Case{"user=carol&passwd=wrong&path=%2F", "Invalid account."},
          Case{"user=nobody&passwd=p%2Bw&path=%2F", "Invalid account."},
          Case{"user=carol&path=%2F", "Invalid account."}, Case{"user=carol&passwd=p%2Bw", "Invalid path."},
          Case{"user=carol&passwd=p%2Bw&path=%2FMissing", "Invalid path."},
          Case{"user=carol&passwd=p%2Bw&path=%2F..%2Fdave", "Invalid path."},
          Case{"user=carol&passwd=p%2Bw&path=%2FDocuments%2Freport.txt", "Invalid path."}})
        EXPECT_EQ(world.get(Scheme::Https, path, c.query).body, c.reply) << c.query;
    // An existing folder with nothing in it answers with a bare newline, which keeps it distinct
    // from "Invalid path.".
    EXPECT_EQ(world.get(Scheme::Https, path, "user=carol&passwd=p%2Bw&path=%2FEmpty").body, "\n");
}

TEST_F(AccountServiceListing, SnapshotFoldersShowAtTheRootOnlyWhenEnabled) {
    makeFile("snapshots/carol/2/Documents/old.txt", "old");
    const QByteArray query = "user=carol&passwd=p%2Bw&path=%2F";
    EXPECT_FALSE(names(world.get(Scheme::Https, "/cgi-bin/list_files_mac_new.cgi", query).body)
                     .contains("BackUp_nightly.2_carol"));
    // The change is made while the service runs and has to count for the very next request.
    world.changeAccount("carol", "snapshotsEnabled", true);
    EXPECT_TRUE(names(world.get(Scheme::Https, "/cgi-bin/list_files_mac_new.cgi", query).body)
                    .contains("BackUp_nightly.2_carol"));
    // Snapshot 2 on disk appears under a made-up folder name, and the paths inside it keep that
    // name as their prefix so that a client can ask for them again.
    EXPECT_EQ(names(world
                        .get(Scheme::Https, "/cgi-bin/list_files_mac_new.cgi",
                             "user=carol&passwd=p%2Bw&path=%2FBackUp_nightly.2_carol%2FDocuments")
                        .body),
              QStringList{"BackUp_nightly.2_carol/Documents/old.txt"});
}

} // namespace
