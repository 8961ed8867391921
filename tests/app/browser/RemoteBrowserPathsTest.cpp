/*
 * Checks the translation between the paths the remote browser shows and those the server or its
 * listing tool uses. Outgoing paths get words for some characters and the storage user's name in
 * snapshot folders; incoming entries are filtered, renamed and recorded as folders or files.
 * TSUtility's folder table is reached through static calls, so tests seed it before a conversion
 * and read it afterwards to see that the folder marks followed the new names.
 */
#include "RemoteListingJob.h"
#include "RemotePaths.h"
#include "SnapshotRestoreList.h"
#include "TSUtility.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteBrowserPaths, RequestPathsCarryTheWordsAndTheStorageUserInSnapshots) {
    // "+", "&" and "*" become words in place, while "%" and "#" stay as they are. The account name
    // gives way to the storage name in each snapshot-shaped part, but only when the path starts
    // with a snapshot folder. The plain "ann" folder inside one is kept, and so is a
    // snapshot-shaped name under /Docs.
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

// Every value of the listing's form is escaped, the user name and the password too, so that
// "&", "+", "#" and "%" in them reach the server as typed; the path carries its words first.
TEST(RemoteBrowserPaths, TheListingFormEscapesEveryValue) {
    RemoteAccount account;
    account.accountUser = "a&n";
    account.storageUser = "a&n";
    account.storagePassword = "p&+#%w =";
    account.quotaServer = "quota.example.test:8443";
    const SynchronousWrapper::Request request = RemoteListingJob::listingRequest(account, "/x+y&z*/100%");
    // The order shows in the path: "+" first becomes its word and only then is the whole escaped,
    // so "100%" ends as "100%25". Escaping first would turn "+" into "%2B" and leave no sign for
    // the word to replace.
    EXPECT_EQ(request.body,
              "user=a%26n&passwd=p%26%2B%23%25w%20%3D&path=%2Fxplus_encode_macyand_encode_maczstar_"
              "encode_mac%2F100%25");
    EXPECT_EQ(request.url.toString(), "https://quota.example.test:8443/cgi-bin/list_files_mac_new_long.cgi");
    EXPECT_EQ(request.method, "POST");
    // The flag changes just the script's name; servers marked as older are asked through the one
    // without "_long".
    account.olderScripts = true;
    EXPECT_EQ(RemoteListingJob::listingRequest(account, "/").url.path(), "/cgi-bin/list_files_mac_new.cgi");
}

TEST(RemoteBrowserPaths, SnapshotFilesAreRestoredFromTheirNumberedModule) {
    // The folder mark is stored under the storage name while the list below uses the account name,
    // so the conversion has to bridge both to mark "3/Users" as a folder.
    TSUtility::setRemoteDirectoryState("directory", "/BackUp_nightly.3_store/Users");
    SnapshotRestoreList list("ann", "store");
    const QStringList given{"/BackUp_nightly.3_ann/Users/a.txt", "/Documents/b.txt",
                            "/BackUp_nightly.3_ann/Users", "/BackUp_nightly.3_ann/Users/a.txt"};
    // Ordinary paths move to the front and snapshot paths follow in their given order.
    // "/BackUp_nightly.3_ann/Users/a.txt" loses its first part down to the number and becomes
    // "3/Users/a.txt". The duplicate stays in this list.
    const QStringList rebuilt = list.reConstructFilesForSnapshot(given);
    EXPECT_EQ(rebuilt, (QStringList{"/Documents/b.txt", "3/Users/a.txt", "3/Users", "3/Users/a.txt"}));
    // The run's record names what the user chose, in the order of the list restored.
    EXPECT_EQ(list.chosenPaths(rebuilt),
              (QStringList{"/Documents/b.txt", "/BackUp_nightly.3_ann/Users/a.txt",
                           "/BackUp_nightly.3_ann/Users", "/BackUp_nightly.3_ann/Users/a.txt"}));
    EXPECT_TRUE(list.misSnapshotFolder());
    // Unlike the rebuilt list, these two hold the repeated file once.
    EXPECT_EQ(list.snapshotFilePaths(),
              (QStringList{"/BackUp_nightly.3_ann/Users/a.txt", "/BackUp_nightly.3_ann/Users"}));
    EXPECT_EQ(list.snapshotNumbers(), (QStringList{"3/Users/a.txt", "3/Users"}));
    EXPECT_TRUE(TSUtility::isRemoteDirectory("3/Users"));
    EXPECT_FALSE(TSUtility::isRemoteDirectory("3/Users/a.txt"));

    // A second call starts afresh: without a snapshot path the flag set by the first call is
    // cleared.
    EXPECT_EQ(list.reConstructFilesForSnapshot({"/Documents/b.txt"}), QStringList{"/Documents/b.txt"});
    EXPECT_FALSE(list.misSnapshotFolder());
}

TEST(RemoteBrowserPaths, SnapshotEntriesTakeTheStorageUsersName) {
    TSUtility::setRemoteDirectoryState("directory", "/BackUp_nightly.2_ann");
    const QList<RemoteEntry> entries{{"BackUp_nightly.2_ann", "4096", {}, {}, {}, true},
                                     {"ann.txt", "1", {}, {}, {}, false}};
    // The renaming works in place, so it is given a copy and the original entries remain for the
    // second round.
    QList<RemoteEntry> renamed = entries;
    RemotePaths::renameSnapshotEntries(&renamed, "/", "ann", "store");
    EXPECT_EQ(renamed.at(0).name, "BackUp_nightly.2_store");
    EXPECT_EQ(renamed.at(0).size, "4096");
    EXPECT_EQ(renamed.at(1).name, "ann.txt") << "only snapshot entries at the root";
    // The folder was marked under its old name, so the mark has to be carried over to the new one
    // or the renamed row would be taken for a file.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/BackUp_nightly.2_store"));
    renamed = entries;
    // Below a snapshot the plain file is renamed too, so "ann.txt" becomes "store.txt", which at
    // the root it did not.
    RemotePaths::renameSnapshotEntries(&renamed, "/BackUp_nightly.2_store", "ann", "store");
    EXPECT_EQ(renamed.at(1).name, "store.txt") << "inside a snapshot every entry";
}

} // namespace

namespace {

// The Orka tool's listing: two header lines, then one option-2 record per entry; a line that
// does not parse, or names no plain file name, is skipped, and the folder table learns the rest.
TEST(RemoteBrowserOrkaListing, KeepsParsedPlainNamesUnderTheListedFolder) {
    const auto line = [](const QString& perm, const QString& name) {
        return QString("<entry perm=\"%1\" size=\"7\" file_ver=\"2\" mod_time=\"2012-01-05 10:00:00\" "
                       "fname=\"%2\"/>")
            .arg(perm, name);
    };
    // The first header line is itself a well-formed folder entry, so it shows that the header is
    // skipped by position and not because it fails to parse. The remaining lines mix good entries
    // with one reason each for being dropped.
    const QString output =
        QStringList{"<entry perm=\"d\" size=\"1\" file_ver=\"0\" mod_time=\"x\" fname=\"Header\"/>",
                    "listing of /Docs",
                    line("drwxr-xr-x", "Sub"),
                    line("-rw-r--r--", "a&amp;b.txt"),
                    "[broken",
                    line("-rw-r--r--", ""),
                    line("drwxr-xr-x", "."),
                    line("drwxr-xr-x", ".."),
                    line("-rw-r--r--", "x/y"),
                    line("-rw-r--r--", QString("nu") + QChar(0) + "l"),
                    line("-rw-r--r--", "Docs.idxlist"),
                    line("-rw-r--r--", ".hidden"),
                    line("0", "ZeroMarked")}
            .join('\n');
    RemoteAccount account;
    account.isOrka = true;
    const QVariantList entries = RemoteListingJob::entriesOfToolOutput(output, account, "/Docs");
    QStringList names;
    for (const QVariant& entry : entries)
        names << entry.toMap().value("filePath").toString();
    // "&amp;" is decoded before the name is used, and the order of the output is kept.
    EXPECT_EQ(names, (QStringList{"Sub", "a&b.txt", "ZeroMarked"}));
    EXPECT_EQ(entries.at(1).toMap().value("Version"), "2");
    EXPECT_EQ(entries.at(1).toMap().value("fileSize"), "7");
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Docs/Sub"));
    // A permission field of "0" marks a folder just as a leading "d" does.
    EXPECT_TRUE(TSUtility::isRemoteDirectory("/Docs/ZeroMarked"));
    EXPECT_FALSE(TSUtility::isRemoteDirectory("/Docs/a&b.txt"));
    EXPECT_FALSE(TSUtility::isRemoteDirectory("/Docs/x/y"));

    // Showing hidden files brings back ".hidden" alone; ".", ".." and "Docs.idxlist" stay out in
    // both modes.
    account.showHiddenFiles = true;
    QStringList shown;
    for (const QVariant& entry : RemoteListingJob::entriesOfToolOutput(output, account, "/Docs"))
        shown << entry.toMap().value("filePath").toString();
    EXPECT_EQ(shown, (QStringList{"Sub", "a&b.txt", ".hidden", "ZeroMarked"}));
}

} // namespace
