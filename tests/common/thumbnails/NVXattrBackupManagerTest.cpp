/*
 * Checks that extended attributes survive a backup and a restore by way of list files. Storing
 * turns a scanned folder into one property list per top-level item, and resetting applies the
 * lists found in a restored folder to the items beside them. The round-trip tests build and tag a
 * tree, store its lists, copy them into a second, untagged tree and reset there. Others cover
 * links, lists that cannot be applied, the source list for uploads and an upload that fails. The
 * manager is a single instance shared by all tests, so a setting such as the executor path lasts
 * beyond the test that made it.
 */
#include "NVXattrBackupManager.h"
#include "HeldFolder.h"
#include "NVXattrWrapper.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so tests that need to
// tell them apart also check that it exists.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

void tag(const QString& path, const QString& name, const QByteArray& value) {
    ASSERT_EQ(NVXattrWrapper::setData(value, name, path, false), 0) << path.toStdString();
}

// The map is ordered by name, so the order of the entries does not matter when it is compared with
// what was read back.
QVariantMap attrs(std::initializer_list<std::pair<QString, QByteArray>> entries) {
    QVariantMap map;
    for (const auto& [name, value] : entries)
        map.insert(name, value);
    return map;
}

class NVXattrBackupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scanned = root.path("TM/Backups.backupdb");
        lists = root.path("lists");
        QDir().mkpath(scanned);
        const QByteArray probe = QFile::encodeName(scanned);
        // Support for user attributes depends on the file system, so one is set on trial. A skip
        // in SetUp also keeps the test body from running. Where the trial works the attribute is
        // removed again, so that the scanned folder starts without it.
        if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
        ::removexattr(probe.constData(), "user.probe");
    }

    // A folder with a folder item (children and one deeper level) and a file item.
    void makeTree(const QString& top) {
        QDir().mkpath(top + "/Machine/sub/deeper");
        makeFile(top + "/Machine/child.txt");
        makeFile(top + "/Machine/sub/deeper/far.txt");
        makeFile(top + "/notes.txt");
    }

    // The tags cover each depth: the item itself, its direct children, and one folder two levels
    // down that lies beyond what is stored. The blob holds a zero byte and a byte that is not
    // valid UTF-8, and needs its explicit length because the zero would otherwise end it.
    void tagTree(const QString& top) {
        tag(top + "/Machine", "user.top", "folder");
        tag(top + "/Machine/child.txt", "user.color", "green");
        tag(top + "/Machine/child.txt", "user.blob", QByteArray("\x00\xff", 2));
        tag(top + "/Machine/sub", "user.sub", "s");
        tag(top + "/Machine/sub/deeper", "user.deep", "not stored");
        tag(top + "/notes.txt", "user.note", "n");
    }

    TempRoot root;
    QString scanned;
    QString lists;
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
};

TEST_F(NVXattrBackupManagerTest, OneListPerTopLevelItemHoldingItAndItsDirectChildren) {
    makeTree(scanned);
    tagTree(scanned);
    manager.storeXattributesForTimeMachine(scanned, lists);

    // The list names begin with a dot, so they are found only with the Hidden filter.
    EXPECT_EQ(QDir(lists).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".__Machine.idxlist", ".__notes.txt.idxlist"}));
    const QVariantMap machine = PropertyList::readDictionary(lists + "/.__Machine.idxlist");
    EXPECT_EQ(machine.value("Machine").toMap(), attrs({{"user.top", "folder"}}));
    EXPECT_EQ(machine.value("child.txt").toMap(),
              attrs({{"user.color", "green"}, {"user.blob", QByteArray("\x00\xff", 2)}}));
    EXPECT_EQ(machine.value("sub").toMap(), attrs({{"user.sub", "s"}}));
    // The item and its direct children share one flat map keyed by plain name. The folder named
    // deeper is tagged but has no key, which shows that storing stops one level below the item.
    EXPECT_EQ(machine.keys(), QStringList({"Machine", "child.txt", "sub"}));
    const QVariantMap notes = PropertyList::readDictionary(lists + "/.__notes.txt.idxlist");
    EXPECT_EQ(notes, QVariantMap({{"notes.txt", attrs({{"user.note", "n"}})}}));
    // In Qt's permission bits the last two hexadecimal digits stand for group and others. A folder
    // of mode 0700 gives 0x7700, and the mask leaves 0.
    EXPECT_EQ(QFileInfo(lists).permissions() & 0x0077, 0);
}

TEST_F(NVXattrBackupManagerTest, AttributesComeBackOnRestoredItemsAndASecondRestoreChangesNothing) {
    makeTree(scanned);
    tagTree(scanned);
    manager.storeXattributesForTimeMachine(scanned, lists);

    // The restored copy has the items and the downloaded lists, but no attributes.
    const QString restored = root.path("restored");
    makeTree(restored);
    for (const QString& list : QDir(lists).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(lists + "/" + list, restored + "/" + list));
    // The temporary returned by open lives until the end of the whole statement, so the folder
    // stays held for the length of the call.
    manager.resetXattributesForTimeMachine(*HeldFolder::open(restored), restored);

    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Machine", false), attrs({{"user.top", "folder"}}));
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Machine/child.txt", false),
              attrs({{"user.color", "green"}, {"user.blob", QByteArray("\x00\xff", 2)}}));
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/notes.txt", false), attrs({{"user.note", "n"}}));
    EXPECT_TRUE(NVXattrWrapper::allXattributes(restored + "/Machine/sub/deeper", false).isEmpty());
    // A list that was applied in full is removed from the restored folder.
    EXPECT_TRUE(QDir(restored).entryList({"*.idxlist"}, QDir::Files | QDir::Hidden).isEmpty());

    // With the lists gone, a second reset has nothing to apply, so a value changed after the
    // restore must stay as it is.
    NVXattrWrapper::setData("changed", "user.note", restored + "/notes.txt", false);
    manager.resetXattributesForTimeMachine(*HeldFolder::open(restored), restored);
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.note", restored + "/notes.txt", false), QByteArray("changed"));
}

// The item and a child of the same name would share one key, and one would lose its
// attributes.
TEST_F(NVXattrBackupManagerTest, AChildNamedLikeItsFolderKeepsItsOwnAttributes) {
    QDir().mkpath(scanned + "/Same");
    makeFile(scanned + "/Same/Same");
    tag(scanned + "/Same", "user.who", "folder");
    tag(scanned + "/Same/Same", "user.who", "child");
    manager.storeXattributesForTimeMachine(scanned, lists);

    const QString restored = root.path("restored");
    QDir().mkpath(restored + "/Same");
    makeFile(restored + "/Same/Same");
    ASSERT_TRUE(QFile::copy(lists + "/.__Same.idxlist", restored + "/.__Same.idxlist"));
    manager.resetXattributesForTimeMachine(*HeldFolder::open(restored), restored);
    // Both items carry the same attribute name with different values, so a mix-up between folder
    // and child would show here.
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.who", restored + "/Same", false), QByteArray("folder"));
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.who", restored + "/Same/Same", false), QByteArray("child"));
}

TEST_F(NVXattrBackupManagerTest, ALinkedFolderIsNotEnteredOnStoreOrRestore) {
    const QString outside = root.path("outside");
    QDir().mkpath(outside);
    makeFile(outside + "/secret.txt");
    tag(outside + "/secret.txt", "user.secret", "s");
    ASSERT_TRUE(QFile::link(outside, scanned + "/Linked"));
    manager.storeXattributesForTimeMachine(scanned, lists);
    // The link still gets a list with its own name and an empty map, but no key for secret.txt,
    // because the folder it points to was not read.
    EXPECT_EQ(PropertyList::readDictionary(lists + "/.__Linked.idxlist"),
              QVariantMap({{"Linked", QVariantMap()}}));

    // A planted list must not reach through the link either.
    PropertyList::write(scanned + "/.__Linked.idxlist",
                        QVariantMap({{"secret.txt", attrs({{"user.secret", "overwritten"}})}}));
    manager.resetXattributesForTimeMachine(*HeldFolder::open(scanned), scanned);
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.secret", outside + "/secret.txt", false), QByteArray("s"));
}

// A list that cannot be read or applied is the only copy of those attributes: it is kept.
TEST_F(NVXattrBackupManagerTest, AListThatCannotBeAppliedIsKeptWithATraceLine) {
    const QString restored = root.path("restored");
    makeFile(restored + "/damaged.txt");
    makeFile(restored + "/hostile.txt");
    QFile damaged(restored + "/.__damaged.txt.idxlist");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text breaks off inside a key, so the list cannot be parsed at all.
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>damaged.txt");
    damaged.close();
    PropertyList::write(restored + "/.__hostile.txt.idxlist",
                        QVariantMap({{"hostile.txt", attrs({{"user.fine", "f"}, {"trusted.root", "r"}})}}));

    manager.resetXattributesForTimeMachine(*HeldFolder::open(restored), restored);

    EXPECT_TRUE(QFileInfo::exists(restored + "/.__damaged.txt.idxlist"));
    EXPECT_TRUE(QFileInfo::exists(restored + "/.__hostile.txt.idxlist"));
    // The attribute that can be set is applied although the other one is not, and that one refusal
    // is enough to keep the whole list.
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/hostile.txt", false), attrs({{"user.fine", "f"}}));
    const QByteArray trace = contentsOf(TSLocalizedString("DaemonTraceFilePath"));
    EXPECT_TRUE(trace.contains(".__damaged.txt.idxlist could not be read")) << trace.toStdString();
    EXPECT_TRUE(trace.contains(".__hostile.txt.idxlist is kept")) << trace.toStdString();
}

TEST_F(NVXattrBackupManagerTest, TheSourceListNamesOnlyListableListFiles) {
    QDir().mkpath(lists);
    // The source list holds one name per line, so a name with a line break would read as two
    // entries and must be left out. The space in the second name is harmless, and the last two
    // names are not list files.
    const QStringList names{".__a.idxlist", ".__b c.idxlist", ".__bad\nname.idxlist", "error.rtf",
                            "other.txt"};
    for (const QString& name : names)
        makeFile(lists + "/" + name);
    manager.SetExecutorPath(root.path("bin/no-such-tool"));
    manager.backupFile(lists, "/account");
    // The upload may still be running when backupFile returns, so its results are read only after
    // this wait.
    manager.waitForUploads();

    // The names are joined by line breaks with none after the last, and the space is written
    // without quoting.
    EXPECT_EQ(contentsOf(lists + "/source.txt"), QByteArray(".__a.idxlist\n.__b c.idxlist"));
    EXPECT_EQ(QFileInfo(lists + "/source.txt").permissions() & 0x0077, 0);
    // The name that was left out is recorded in the backup log, line break included.
    EXPECT_TRUE(contentsOf(TSLocalizedString("ScheduledBackupLog")).contains("bad\nname.idxlist"));
}

TEST_F(NVXattrBackupManagerTest, AnUploadThatNeverSucceedsGivesUpAndLeavesTheLists) {
    makeFile(lists + "/.__a.idxlist");
    manager.SetExecutorPath(root.path("bin/no-such-tool"));
    const int result = manager.backupXattributeList({{"BACKUP_SOURCE_FILE", lists + "/source.txt"},
                                                     {"DESTINATION_PATH", "/account"},
                                                     {"RELATIVE_PATH", lists}});
    // The tool does not exist, so the upload can only give up. The list must survive that, and
    // error.rtf is left behind empty.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(QFileInfo::exists(lists + "/.__a.idxlist"));
    EXPECT_TRUE(QFileInfo::exists(lists + "/error.rtf"));
    EXPECT_EQ(QFileInfo(lists + "/error.rtf").size(), 0);
}

TEST(NVXattrBackupManager, IsOneInstanceWhoseSettingsAreKept) {
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
    EXPECT_EQ(&manager, &NVXattrBackupManager::SharedNVXattrBackupManager());
    // The text values all differ, so a getter that returned another setting would be noticed.
    manager.SetUserName("olga");
    manager.SetPassword("pw");
    manager.SetServerIP("127.0.0.1");
    manager.SetPortStr("--port=443");
    manager.SetExecutorPath("/bin/tool");
    manager.SetPrivateKeyPath("/k");
    manager.SetOrkaUser(true);
    manager.SetDefaultKeyFlag(true);
    EXPECT_EQ(manager.UserName(), "olga");
    EXPECT_EQ(manager.Password(), "pw");
    EXPECT_EQ(manager.ServerIP(), "127.0.0.1");
    EXPECT_EQ(manager.portString(), "--port=443");
    EXPECT_EQ(manager.exePath(), "/bin/tool");
    EXPECT_EQ(manager.privateKeyPath(), "/k");
    EXPECT_TRUE(manager.isOrkaUser());
    EXPECT_TRUE(manager.isDefaultKey());
}

} // namespace
