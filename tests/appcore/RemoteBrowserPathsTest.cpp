/*
 * Checks how remote paths are rewritten for requests, how files chosen from snapshots become
 * restore entries, and how listed entries are renamed. In all three, snapshot folders are told by
 * their place at the start of the path. The last two tests also depend on the directory marks that
 * TSUtility keeps for the whole program, so each sets the mark it needs before its first call.
 */
#include "RemotePaths.h"
#include "SnapshotRestoreList.h"
#include "TSUtility.h"

#include <gtest/gtest.h>

namespace {

// "+", "&" and "*" are replaced by words while "%" and "#" pass unchanged. The user's name is
// exchanged only at the end of snapshot names: the plain folder "ann" in the fourth path stays.
// The last path does not start with a snapshot folder, so its matching name stays too.
TEST(RemoteBrowserPaths, RequestPathsCarryTheWordsAndTheStorageUserInSnapshots) {
    const QList<QPair<QString, QString>> cases{
        {"/Documents/plain.txt", "/Documents/plain.txt"},
        {"/a+b&c*.txt", "/aplus_encode_macband_encode_maccstar_encode_mac.txt"},
        {"/100%/x#y", "/100%/x#y"},
        {"/BackUp_nightly.3_ann/ann/BackUp_nightly.x_ann",
         "/BackUp_nightly.3_store/ann/BackUp_nightly.x_store"},
        {"/Docs/BackUp_nightly.3_ann", "/Docs/BackUp_nightly.3_ann"},
    };
    for (const auto& [path, sent] : cases)
        EXPECT_EQ(RemotePaths::requestPath(path, "ann", "store"), sent) << path.toStdString();
}

TEST(RemoteBrowserPaths, SnapshotFilesAreRestoredFromTheirNumberedModule) {
    TSUtility::setRemoteDirectoryState("directory", "/BackUp_nightly.3_store/Users");
    SnapshotRestoreList list("ann", "store");
    const QStringList given{"/BackUp_nightly.3_ann/Users/a.txt", "/Documents/b.txt",
                            "/BackUp_nightly.3_ann/Users", "/BackUp_nightly.3_ann/Users/a.txt"};
    // Ordinary paths move to the front and the snapshot ones follow in their given order, cut down
    // to number and rest. The repeated file stays twice in this result but appears once in each of
    // the two lists below.
    EXPECT_EQ(list.reConstructFilesForSnapshot(given),
              (QStringList{"/Documents/b.txt", "3/Users/a.txt", "3/Users", "3/Users/a.txt"}));
    EXPECT_TRUE(list.misSnapshotFolder());
    EXPECT_EQ(list.snapshotFilePaths(),
              (QStringList{"/BackUp_nightly.3_ann/Users/a.txt", "/BackUp_nightly.3_ann/Users"}));
    EXPECT_EQ(list.snapshotNumbers(), (QStringList{"3/Users/a.txt", "3/Users"}));
    // The directory mark was set for the full storage path and now also holds for the shortened
    // one.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("3/Users"));
    EXPECT_FALSE(TSUtility::isRemoteDirectory("3/Users/a.txt"));

    // A call without snapshot paths clears the flag left by the call before.
    EXPECT_EQ(list.reConstructFilesForSnapshot({"/Documents/b.txt"}), QStringList{"/Documents/b.txt"});
    EXPECT_FALSE(list.misSnapshotFolder());
}

TEST(RemoteBrowserPaths, SnapshotEntriesTakeTheStorageUsersName) {
    TSUtility::setRemoteDirectoryState("directory", "/BackUp_nightly.2_ann");
    const QVariantList entries{QVariantMap{{"filePath", "BackUp_nightly.2_ann"}, {"fileSize", "4096"}},
                               QVariantMap{{"filePath", "ann.txt"}, {"fileSize", "1"}}};
    // At the root "ann.txt" keeps its name, because only snapshot folders are renamed there; the
    // same entry listed inside a snapshot becomes "store.txt".
    const QVariantList renamed = RemotePaths::renameSnapshotEntries(entries, "/", "ann", "store");
    EXPECT_EQ(renamed.at(0).toMap().value("filePath"), "BackUp_nightly.2_store");
    EXPECT_EQ(renamed.at(0).toMap().value("fileSize"), "4096");
    EXPECT_EQ(renamed.at(1).toMap().value("filePath"), "ann.txt") << "only snapshot entries at the root";
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/BackUp_nightly.2_store"));
    EXPECT_EQ(RemotePaths::renameSnapshotEntries(entries, "/BackUp_nightly.2_store", "ann", "store")
                  .at(1)
                  .toMap()
                  .value("filePath"),
              "store.txt")
        << "inside a snapshot every entry";
}

} // namespace
