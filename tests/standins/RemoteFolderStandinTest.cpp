/*
 * Tests the remote folder scripts and a command-line tool against files and account settings laid
 * out in a storage folder. The fixture's tests send requests as one account, carol, and compare
 * the reply text, or the accounts table afterwards, with what is expected. They change single
 * settings of that account between requests to steer the next reply. The last test uses another
 * world, which runs the tool as a process and takes snapshots, and checks exit codes, output and
 * stored files.
 */
#include "AccountServiceWorld.h"
#include "PropertyList.h"
#include "StandinWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Scheme = AccountServiceWorld::Scheme;

class RemoteFolderService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started()) << world.startOutput().toStdString();
        // The password holds characters with a meaning of their own in a query, so a login works
        // only if they are escaped by the client and decoded once by the service.
        world.putAccount("carol", {{"password", "p&+#%w"}, {"kind", "classic"}});
        writeFile("data/carol/Documents/a.bin", QByteArray(1536, 'a'));
        writeFile("data/carol/Documents/Deep/b.bin", QByteArray(1024, 'b'));
        writeFile("data/carol/a+b&c*d/c.bin", QByteArray(10, 'c'));
    }

    // Makes the parent folders first, since opening a file for writing does not create them. The
    // file is closed on return, so its contents are on disk before the next request.
    void writeFile(const QString& relative, const QByteArray& contents) const {
        const QString path = world.storage() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Reads the table from disk at each call and so sees what the service has written. A missing
    // key counts as false.
    bool snapshotsEnabled() const {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist")
            .value("carol")
            .toMap()
            .value("snapshotsEnabled")
            .toBool();
    }

    AccountServiceWorld world;
};

// The password p&+#%w with & as %26, + as %2B, # as %23 and % as %25; the letters stay as they
// are.
constexpr const char* kCarol = "USER=carol&PASSWORD=p%26%2B%23%25w";

TEST_F(RemoteFolderService, SnapshotSwitchFlipsTheSettingUnlessItsReplyHoldsAnN) {
    EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/enable_snapshots", kCarol).body, "OK");
    EXPECT_TRUE(snapshotsEnabled());
    EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/disable_snapshots", kCarol).body, "OK");
    EXPECT_FALSE(snapshotsEnabled());

    struct Case {
        const char* forced;
        bool enabledAfter;
    };
    // The forced text comes back unchanged and also decides the switch: N and NNNNNN leave it off,
    // while OK, which has no N, turns it on. The switch is set off before each case so that no
    // result carries over.
    for (const Case& c : {Case{"N", false}, Case{"NNNNNN", false}, Case{"OK", true}}) {
        world.changeAccount("carol", "snapshotsEnabled", false);
        world.changeAccount("carol", "snapshotReply", c.forced);
        EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/enable_snapshots", kCarol).body, c.forced);
        EXPECT_EQ(snapshotsEnabled(), c.enabledAfter) << c.forced;
    }

    world.changeAccount("carol", "snapshotReply", "");
    // The OK case left the switch on, so it has to go off again before the wrong password is
    // tried, or the last check would fail whatever the service did.
    world.changeAccount("carol", "snapshotsEnabled", false);
    const QByteArray refused =
        world.get(Scheme::Https, "/cgi-bin/enable_snapshots", "USER=carol&PASSWORD=p").body;
    // The wording of the refusal is left open: it needs an N somewhere and at least six bytes, so
    // a lone N would not pass.
    EXPECT_TRUE(refused.contains('N') && refused.size() >= 6) << refused.constData();
    EXPECT_FALSE(snapshotsEnabled());
}

TEST_F(RemoteFolderService, FolderSizeIsKilobytesRoundedUpThenThePath) {
    struct Case {
        const char* query;
        const char* reply;
    };
    // Documents holds 1536 + 1024 = 2560 bytes with its subfolder, which is 2.5 kilobytes and so
    // 3; the 10 bytes of the second folder give 1. In that folder's path, plus_encode_mac,
    // and_encode_mac and star_encode_mac stand for +, & and *. A wrong password, a path that
    // climbs with .. and a missing folder all get the same text.
    for (const Case& c :
         {Case{"user=carol&pass=p%26%2B%23%25w&path=%2FDocuments", "3 /Documents"},
          Case{"user=carol&pass=p%26%2B%23%25w&path=%2Faplus_encode_macband_encode_maccstar_encode_macd",
               "1 /a+b&c*d"},
          Case{"user=carol&pass=wrong&path=%2FDocuments", "Invalid path."},
          Case{"user=carol&pass=p%26%2B%23%25w&path=%2F..%2Fx", "Invalid path."},
          Case{"user=carol&pass=p%26%2B%23%25w&path=%2FMissing", "Invalid path."}}) {
        EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/compute_size_long.cgi", c.query).body, c.reply)
            << c.query;
    }
}

// The scripts without "_long" serve only a W2 account (main server "www."), the "_long" ones only
// the others; the other script of a pair refuses as that script refuses a wrong login.
TEST_F(RemoteFolderService, EachAccountIsServedByItsOwnScriptOfEachPair) {
    struct Pair {
        const char* olderScript;
        const char* longScript;
        const char* query;
        const char* served;
        const char* refused;
    };
    // The delete queries name a file that does not exist, and a served one still answers with a
    // bare line end. They can therefore be repeated for both kinds of account without changing the
    // folder.
    const Pair pairs[] = {
        {"/cgi-bin/compute_size.cgi", "/cgi-bin/compute_size_long.cgi",
         "user=carol&pass=p%26%2B%23%25w&path=%2FDocuments", "3 /Documents", "Invalid path."},
        {"/cgi-bin/delete_mac_1206.cgi", "/cgi-bin/delete_mac_long_1206.cgi",
         "user=carol&password=p%26%2B%23%25w&path1=%2Fmissing.txt", "\n", "Invalid account."},
        {"/cgi-bin/delete.cgi", "/cgi-bin/delete_long.cgi",
         "user=carol&password=p%26%2B%23%25w&path=%2Fmissing.txt", "\n", "Invalid account."},
        {"/cgi-bin/localdb_list_files_server.cgi", "/cgi-bin/localdb_list_files_server_long.cgi",
         "user=carol&passwd=p%26%2B%23%25w", "Listing written.", "Invalid account."},
    };
    for (const Pair& pair : pairs) {
        for (const bool w2 : {false, true}) {
            SCOPED_TRACE(std::string(pair.olderScript) + (w2 ? " W2" : ""));
            // Only this setting differs between the two rounds, so the swap of served and refused
            // replies comes from it alone.
            world.changeAccount("carol", "mainServer", w2 ? "www.norvane.test" : "");
            EXPECT_EQ(world.get(Scheme::Https, pair.olderScript, pair.query).body,
                      w2 ? pair.served : pair.refused);
            EXPECT_EQ(world.get(Scheme::Https, pair.longScript, pair.query).body,
                      w2 ? pair.refused : pair.served);
        }
    }
}

TEST_F(RemoteFolderService, AStagedListingReplyIsServedOnceAsItIs) {
    // The length is given because the text contains a zero byte, where a plain C string would end.
    const QByteArray hostile("//a/b|1|d|100644||//\0x|1|d|100644||\xff\xfe", 33);
    writeFile("staged.bin", hostile);
    world.changeAccount("carol", "nextListingReplyFile", world.storage() + "/staged.bin");
    const QByteArray query = "user=carol&passwd=p%26%2B%23%25w&path=%2F";
    // The same query is sent twice: the first reply is the staged bytes, the second a real listing
    // of the folder, so the setting holds for one reply only.
    EXPECT_EQ(world.get(Scheme::Https, "/cgi-bin/list_files_mac_new_long.cgi", query).body, hostile);
    EXPECT_TRUE(world.get(Scheme::Https, "/cgi-bin/list_files_mac_new_long.cgi", query)
                    .body.contains("//Documents|"));
}

TEST(RemoteFolderTool, OrkaSizeAndListingAndSnapshotsFollowTheStorage) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    world.putAccount("olga", world.orkaAccount("pw"));
    world.putAccount("carl", world.classicAccount("pw"));
    writeText(world.stored("olga", "Docs/a.bin"), QByteArray(2000, 'a'));
    writeText(world.stored("olga", "Docs/Sub/b.bin"), QByteArray(48, 'b'));
    // The tool gets the password through its environment, not among its arguments.
    const QMap<QString, QString> environment{{"ORKA_PASSWORD", "pw"}};

    const StandinWorld::Result size =
        world.run("ExecuterPathOrka",
                  {"-v", "--get-size", "--timeout=900", "--proxy=", "--xml-output", "--port=443",
                   "olga@127.0.0.1::tessary/Docs"},
                  environment);
    EXPECT_EQ(size.exitCode, 0) << size.errors.constData();
    // The size is in bytes here, not kilobytes: 2000 + 48 = 2048, with the file in the subfolder
    // counted as the second.
    EXPECT_TRUE(size.output.contains("<size folder_size=\"2048\" files_count=\"2\"/>"))
        << size.output.constData();

    const StandinWorld::Result missing = world.run(
        "ExecuterPathOrka", {"--get-size", "--xml-output", "olga@127.0.0.1::tessary/None"}, environment);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.errors.isEmpty());

    const StandinWorld::Result listing = world.run(
        "ExecuterPathOrka",
        {"--auth-list2", "--timeout=900", "--xml-output", "olga@127.0.0.1::tessary//Docs"}, environment);
    // Trimming drops the final line end, which would otherwise split off an empty extra piece. The
    // count is asserted before at(2) and at(3), which need valid indexes; the first two lines are
    // not examined.
    const QList<QByteArray> lines = listing.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << listing.output.constData();
    EXPECT_TRUE(lines.at(2).contains("fname=\"Sub\"") && lines.at(2).contains("perm=\"d"));
    EXPECT_TRUE(lines.at(3).contains("fname=\"a.bin\"") && lines.at(3).contains("size=\"2000\""));

    writeText(world.stored("carl", "Users/a.txt"), "then");
    // The snapshot is taken between the two writes, so its copy must still read "then" after the
    // live file has become "now". The copy must also have no write permission for owner, group or
    // others.
    ASSERT_TRUE(world.takeSnapshot("carl", 3));
    writeText(world.stored("carl", "Users/a.txt"), "now");
    const QString copy = world.storage() + "/snapshots/carl/3/Users/a.txt";
    EXPECT_EQ(fileContents(copy), "then");
    EXPECT_FALSE(QFileInfo(copy).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

} // namespace
