#include "StandinWorld.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kClassicPassword = "classic secret";
const QString kOrkaPassword = "orka secret";

// The daemon's listing download (classic tool) and its Orka deletes, against the stand-in world.
class TransferToolFileList : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs against a service
        // that did not start.
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount(kClassicPassword));
        world.putAccount("olga", world.orkaAccount(kOrkaPassword));
        writeText(world.stored("alice", "filelist_final.ldb"), "/srv/acct/u/alice:\ntotal 0\n");
        QDir().mkpath(world.path("download"));
    }
    QStringList download(const QString& cancelFile) {
        return {"--compress",
                "-v",
                "-t",
                "--timeout=200",
                "--port=" + world.port(),
                "--errlog-from=" + world.path("errors.txt"),
                "--progress",
                "--block-size=30720",
                "--files-from=" + world.writeList("source.txt", {"filelist_final.ldb"}),
                "--chk-cancel=" + cancelFile,
                "alice@127.0.0.1::tessary/",
                world.path("download")};
    }
    // The list goes to the same delete.txt on each call, so run the arguments of one call before
    // building the next.
    QStringList orkaDelete(const QStringList& paths, bool xml = false) {
        QStringList arguments{"--delete-items", "--no-relative",
                              "--files-from=" + world.writeList("delete.txt", paths), "--proxy="};
        if (xml)
            arguments << "--xml-output";
        return arguments << "olga@127.0.0.1::tessary/";
    }

    StandinWorld world;
};

} // namespace

TEST_F(TransferToolFileList, DownloadsTheListingWithThePasswordFromTheEnvironmentOnly) {
    const StandinWorld::Result result =
        world.run("ExecuterPath", download(world.path("cancel.txt")), {{"RSYNC_PASSWORD", kClassicPassword}});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(fileContents(world.path("download/filelist_final.ldb")), "/srv/acct/u/alice:\ntotal 0\n");

    // The first run's copy has to go, or the check below would find it and say nothing about the
    // refused run.
    QFile::remove(world.path("download/filelist_final.ldb"));
    const StandinWorld::Result refused =
        world.run("ExecuterPath", download(world.path("cancel.txt")), {{"RSYNC_PASSWORD", "wrong"}});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(world.path("download/filelist_final.ldb")));
}

TEST_F(TransferToolFileList, ADownloadOfAMissingListingFails) {
    // The account stays valid, so the run gets past the login and fails on the file: 23 is rsync's
    // code for a partial transfer.
    QFile::remove(world.stored("alice", "filelist_final.ldb"));
    const StandinWorld::Result result =
        world.run("ExecuterPath", download(world.path("cancel.txt")), {{"RSYNC_PASSWORD", kClassicPassword}});
    EXPECT_EQ(result.exitCode, 23) << result.errors.toStdString();
}

TEST_F(TransferToolFileList, OrkaDeleteMovesItemsToTheTrashAndReportsEachOne) {
    writeText(world.stored("olga", "Docs/old file.txt"), "old");
    writeText(world.stored("olga", "Docs/it's & more.txt"), "x");
    const StandinWorld::Result result = world.run(
        "ExecuterPathOrka", orkaDelete({"/Docs/old file.txt", "/Docs/it's & more.txt", "/Docs/missing.txt"}),
        {{"ORKA_PASSWORD", kOrkaPassword}});
    // Three paths are asked for and one is missing: the total counts 2, the third goes to the
    // error output, and the exit code stays 0.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "[deleted][/Docs/old file.txt]\n[deleted][/Docs/it's & more.txt]\n"
                             "[completed][tot_items_deleted=2]\n");
    EXPECT_EQ(result.errors, "IOERROR [/Docs/missing.txt] Reason: No such file or directory\n");
    EXPECT_FALSE(QFileInfo::exists(world.stored("olga", "Docs/old file.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.storage() + "/trash/olga/Docs/old file.txt"));

    // This run needs the first one: it names the item by its old path, although the file now lies
    // in the trash. In the XML the ampersand is escaped and the apostrophe is not.
    const StandinWorld::Result xml =
        world.run("ExecuterPathOrka", orkaDelete({"/Docs/it's & more.txt"}, true) << "--deletefrom-trash",
                  {{"ORKA_PASSWORD", kOrkaPassword}});
    EXPECT_EQ(xml.output.toStdString(), "<item op=\"deleted\" fname=\"/Docs/it's &amp; more.txt\"/>\n"
                                        "<summary op=\"completed\" tot_items_deleted=\"1\"/>\n");
    EXPECT_FALSE(QFileInfo::exists(world.storage() + "/trash/olga/Docs/it's & more.txt"));
}

TEST_F(TransferToolFileList, OrkaDeleteRefusesAWrongPassword) {
    writeText(world.stored("olga", "kept.txt"), "k");
    const StandinWorld::Result result =
        world.run("ExecuterPathOrka", orkaDelete({"/kept.txt"}), {{"ORKA_PASSWORD", "wrong"}});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(world.stored("olga", "kept.txt")));
}
