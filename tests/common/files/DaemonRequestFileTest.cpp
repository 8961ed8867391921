/*
 * Checks the queue of requests that DaemonRequestFile keeps in a property list: a "Users" list of
 * who is waiting, and beside it a dictionary for a user with the code and the backup set. Requests
 * are filed, listed and removed through the class, and the file is then compared with what should
 * be stored. Further cases cover names and codes that are refused, damaged and emptied files, a
 * link in place of the file, and two objects filing into the same file at once.
 */
#include "DaemonRequestFile.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A request file as the application writes it.
const QByteArray kStoredRequests = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Users</key>
	<array>
		<string>alice</string>
		<string>bob</string>
	</array>
	<key>alice</key>
	<dict>
		<key>OpCode</key>
		<string>bckp</string>
		<key>backupset</key>
		<array>
			<string>/home/alice/Documents</string>
			<integer>7</integer>
			<string>/home/alice/Pictures</string>
		</array>
	</dict>
</dict>
</plist>
)";

// The highest n of the "<prefix><n>" users waiting; -1 for none.
int highestWaiting(DaemonRequestFile& requests, const QString& prefix) {
    // Starts below any round number, so a queue without such a user is told from one where round 0
    // waits. With a0, a3 and b7 waiting, the prefix "a" gives 3.
    int highest = -1;
    for (const QString& user : requests.pendingUsers())
        if (user.startsWith(prefix))
            highest = std::max(highest, user.mid(prefix.size()).toInt());
    return highest;
}

} // namespace

TEST(DaemonRequestFile, ARequestFileInTheStoredFormatReadsAsItsUsersAndEntries) {
    TempRoot root;
    const QString path = root.path("Requests.plist");
    writeBytes(path, kStoredRequests);
    DaemonRequestFile requests(path);

    EXPECT_EQ(requests.pendingUsers(), (QStringList{"alice", "bob"}));
    const DaemonRequestFile::Request alice = requests.entryForUser("alice");
    EXPECT_EQ(alice.opCode, "bckp");
    // The stored backup set has the number 7 between the two folders. An entry that is no text is
    // dropped, and the order of the others is kept.
    EXPECT_EQ(alice.backupSet, (QStringList{"/home/alice/Documents", "/home/alice/Pictures"}));
    // bob is listed but has no dictionary of his own, which gives an empty code and no failure.
    EXPECT_TRUE(requests.entryForUser("bob").opCode.isEmpty());
}

TEST(DaemonRequestFile, AFiledRequestIsStoredWithTheKeysTheApplicationReads) {
    TempRoot root;
    const QString path = root.path("FileList/Requests.plist");
    DaemonRequestFile requests(path);
    EXPECT_EQ(requests.fileRequest("alice", "bckp", {"/home/alice/Documents"}),
              DaemonRequestFile::Filing::Filed);
    EXPECT_EQ(requests.fileRequest("bob", "quta", {}), DaemonRequestFile::Filing::Filed);
    // One user waits at most once. The second request changes nothing, so the code stored for
    // alice below is still "bckp" and not "dscn".
    EXPECT_EQ(requests.fileRequest("alice", "dscn", {}), DaemonRequestFile::Filing::AlreadyListed);

    // bob stands in the list only: his request came without a backup set, and no dictionary is
    // stored for him.
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"Users", QVariantList{"alice", "bob"}},
                           {"alice", QVariantMap{{"OpCode", "bckp"},
                                                 {"backupset", QVariantList{"/home/alice/Documents"}}}}}));
    // Removing takes the name out of "Users" and leaves the dictionary, so a user who no longer
    // waits can still be looked up.
    ASSERT_TRUE(requests.removeUser("alice"));
    EXPECT_EQ(requests.pendingUsers(), QStringList{"bob"});
    EXPECT_EQ(requests.entryForUser("alice").opCode, "bckp") << "the entry stays for the update run";
}

TEST(DaemonRequestFile, NamesThatCouldLeaveAFolderAndUnknownCodesAreRefused) {
    TempRoot root;
    DaemonRequestFile requests(root.path("Requests.plist"));
    // The null character is appended as a QChar because a literal would end in front of it,
    // leaving the valid name "a".
    for (const QString& user : {QString(""), QString(".."), QString("a/b"), QString("a") + QChar(0)})
        EXPECT_EQ(requests.fileRequest(user, "bckp", {}), DaemonRequestFile::Filing::Refused);
    EXPECT_EQ(requests.fileRequest("alice", "wipe", {}), DaemonRequestFile::Filing::Refused);
    // Refusals come before any writing: after five of them there is not even an empty request
    // file.
    EXPECT_FALSE(requests.exists());

    // Written past the class, as fileRequest() would not let such names in. The number 3 is no
    // name either and must go the same way as "../x".
    ASSERT_TRUE(PropertyList::write(root.path("Requests.plist"),
                                    QVariantMap{{"Users", QVariantList{"../x", 3, "carol"}}}));
    // Listing also cleans up: the shortened list is written back, which the next check reads from
    // the file directly.
    EXPECT_EQ(requests.pendingUsers(), QStringList{"carol"});
    EXPECT_EQ(PropertyList::readDictionary(root.path("Requests.plist")).value("Users"), QVariantList{"carol"})
        << "names that are no user are taken out so that they never block the queue";
}

TEST(DaemonRequestFile, ADamagedFileIsSetAsideForANewRequestAndNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        const QByteArray name = damage.name;
        // These two behave differently: an emptied file counts as one without requests, and a pipe
        // is not moved aside.
        if (name == "emptied" || name == "a pipe")
            continue;
        TempRoot root;
        const QString path = root.path("Requests.plist");
        damage.apply(path);
        const qint64 size = QFileInfo(path).size();
        DaemonRequestFile requests(path);

        // Listing and removing find nothing to work on and leave the damaged file in place. Only
        // filing a new request, further down, may move it away.
        EXPECT_TRUE(requests.pendingUsers().isEmpty()) << damage.name;
        EXPECT_FALSE(requests.removeUser("alice")) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
        EXPECT_EQ(requests.fileRequest("alice", "bckp", {}), DaemonRequestFile::Filing::Filed) << damage.name;
        EXPECT_EQ(requests.pendingUsers(), QStringList{"alice"}) << damage.name;
        // The old file must be kept under the new name with its full size, so that nothing of it
        // is lost to the new request.
        EXPECT_EQ(QFileInfo(path + ".damaged").size(), size) << damage.name;
    }
}

TEST(DaemonRequestFile, AnEmptiedFileHoldsNoRequest) {
    TempRoot root;
    const QString path = root.path("Requests.plist");
    writeBytes(path, QByteArray());
    DaemonRequestFile requests(path);
    EXPECT_EQ(requests.fileRequest("alice", "list", {}), DaemonRequestFile::Filing::Filed);
    EXPECT_EQ(requests.pendingUsers(), QStringList{"alice"});
    // No bytes means nothing worth keeping, so the file is simply used again and no copy is set
    // aside.
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
}

TEST(DaemonRequestFile, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    ASSERT_TRUE(PropertyList::write(target, QVariantMap{{"Users", QVariantList{"bob"}}}));
    const QByteArray before = bytesOf(target);
    const QString path = root.path("Requests.plist");
    ASSERT_TRUE(QFile::link(target, path));
    DaemonRequestFile requests(path);

    // The user and the code are valid, so the answer is Failed, for a file that cannot be written,
    // and not Refused.
    EXPECT_EQ(requests.fileRequest("alice", "bckp", {}), DaemonRequestFile::Filing::Failed);
    EXPECT_FALSE(requests.removeUser("bob"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), before);
}

TEST(DaemonRequestFile, TwoProgramsFilingAtOnceLoseNoRequest) {
    TempRoot root;
    const QString path = root.path("Requests.plist");
    // Two objects on one path stand for two programs: they share nothing but the file, so only
    // what protects the file itself can keep the requests.
    DaemonRequestFile mine(path);
    DaemonRequestFile theirs(path);
    const auto writer = [](DaemonRequestFile& requests, const QString& prefix) {
        return EntryWriter{[&requests, prefix](int round) {
                               // Each round files a name of its own, so AlreadyListed would also
                               // count as a failed write.
                               return requests.fileRequest(prefix + QString::number(round), "bckp", {}) ==
                                      DaemonRequestFile::Filing::Filed;
                           },
                           [&requests, prefix] { return highestWaiting(requests, prefix); }};
    };
    EXPECT_EQ(lostUpdatesOfTwoWriters(writer(mine, "a"), writer(theirs, "b")).toStdString(), "");
    // The highest number alone would miss a gap: with a57 lost and a58 waiting, it would still be
    // right. The count of the names of both writers shows such a loss.
    EXPECT_EQ(mine.pendingUsers().size(), 400);
}
