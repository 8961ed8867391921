/*
 * Exercises helpers for lists of paths, for reading mount tables, for dropping paths that lie on
 * removable or network media, and for storing a list in a file under a key. The media tests build
 * a small folder tree and a matching mount table; one form of the filter is handed the table and
 * the removable device numbers, the other gathers both from files laid out like the proc and sys
 * folders. The archive tests write a list, read it back and check what failures leave behind.
 */
#include "MyExtensions.h"
#include "TempRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace MyExtensions;

namespace {

// Gives the permission bits together with the set-id and sticky bits. The -1 for a failed stat can
// equal no real mode, so a missing file fails the comparison.
int modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The result of mkpath is not looked at, because a missing folder makes the open fail. Buffered
// data reaches the file when the destructor closes it on return.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A mountinfo line: mount point and file-system type; blanks in the mount point escaped as
// the kernel does.
QString mountLine(int id, const QString& device, const QString& mountPoint, const QString& type,
                  const QString& optional = "shared:1") {
    QString escaped = mountPoint;
    // Backslashes must be escaped first: in the other order the backslash of a blank's "\040"
    // would be escaped again.
    escaped.replace("\\", "\\134").replace(" ", "\\040");
    // The four texts go into one arg call, which fills their markers in a single pass, so a
    // percent sign inside a mount point is not taken for a marker. An empty optional field leaves
    // two blanks before the dash.
    return QString("%1 1 %2 / %3 rw,relatime %4 - %5 /dev/x rw\n")
        .arg(id)
        .arg(device, escaped, optional, type);
}

} // namespace

TEST(MyExtensions, FilterEmptyEntriesKeepsTheRestInOrder) {
    QStringList list = {"a", "", "b", ""};
    // The list is changed in place, and the return value is the number of entries removed.
    EXPECT_EQ(filterEmptyEntries(list), 2);
    EXPECT_EQ(list, (QStringList{"a", "b"}));
    QStringList none;
    EXPECT_EQ(filterEmptyEntries(none), 0);
}

TEST(MyExtensions, InsertObjectsFromArrayKeepsTheirOrder) {
    QStringList list = {"a", "d"};
    insertObjectsFromArray(list, QStringList{"b", "c"}, 1);
    EXPECT_EQ(list, (QStringList{"a", "b", "c", "d"}));
    // A position past the end appends, and the negative one below inserts at the front, so neither
    // is an error.
    insertObjectsFromArray(list, QStringList{"y", "z"}, 99);
    EXPECT_EQ(list, (QStringList{"a", "b", "c", "d", "y", "z"}));
    insertObjectsFromArray(list, QStringList{"0"}, -3);
    EXPECT_EQ(list.first(), "0");

    QVariantList values = {1, 4};
    insertObjectsFromArray(values, QVariantList{2, 3}, 1);
    EXPECT_EQ(values, (QVariantList{1, 2, 3, 4}));
}

// Prefixes are compared as text and not folder by folder, so "/a/Docs2/x" matches "/a/Docs"
// although it lies in another folder.
TEST(MyExtensions, ObjectsWithPrefixIsAPlainTextPrefix) {
    const QStringList list = {"/a/Docs", "/b", "/a/Docs2/x", "/a/Doc"};
    EXPECT_EQ(objectsWithPrefix(list, "/a/Docs"), (QStringList{"/a/Docs", "/a/Docs2/x"}));
    EXPECT_TRUE(objectsWithPrefix({}, "/a").isEmpty());
    EXPECT_TRUE(objectsWithPrefix(list, "/c").isEmpty());
}

// The path is tried first, then its parents: for "/a/b/c/d" the first step that an entry begins
// with is "/a/b". An entry below the path counts too, so "/a/b/c" finds "/a/b/c/d". The climb ends
// before the topmost name, which is why "a/b" does not find "a" and "/a/c" does not find "/ab".
TEST(MyExtensions, ObjectWithPrefixWalksUpTheFolders) {
    struct Case {
        QStringList list;
        QString path;
        QString found;
    };
    const Case cases[] = {
        {{"/a/b"}, "/a/b/c", "/a/b"},
        {{"/x", "/a/b", "/a"}, "/a/b/c/d", "/a/b"},
        {{"/a/b/c/d"}, "/a/b/c", "/a/b/c/d"},
        {{"/a"}, "/a", "/a"},
        {{"/ab"}, "/a/c", QString()},
        {{"/z"}, "/a/b", QString()},
        {{"a/b"}, "a/b/c", "a/b"},
        {{"a"}, "a/b", QString()},
        {{}, "/a/b", QString()},
        {{"/a"}, "/", QString()},
        {{"/a"}, "", QString()},
    };
    for (const Case& c : cases) {
        const QString found = objectWithPrefix(c.list, c.path);
        EXPECT_EQ(found, c.found) << c.path.toStdString();
        // QString treats a null and an empty text as equal, so being null, which stands for
        // nothing found, needs its own check.
        EXPECT_EQ(found.isNull(), c.found.isNull()) << c.path.toStdString();
    }
}

TEST(MyExtensions, ContainsObjectIdenticalToComparesIdentityNotEquality) {
    struct Item {
        int value;
    };
    // Both items hold the same value, so only their addresses tell them apart.
    Item first{1};
    Item equal{1};
    const QList<Item*> list = {&first};
    EXPECT_TRUE(containsObjectIdenticalTo(list, &first));
    EXPECT_FALSE(containsObjectIdenticalTo(list, &equal));
    EXPECT_FALSE(containsObjectIdenticalTo(QList<Item*>{}, &first));
}

// The number of optional fields before the dash varies, here none, one or two, so the type must be
// located from the dash. The last two lines lack that separator and are dropped, which leaves
// three of five entries.
TEST(MountTable, ParsesMountInfoLines) {
    const QString text = mountLine(21, "8:1", "/", "ext4") +
                         mountLine(30, "8:17", "/media/me/My Disk", "vfat", "") +
                         mountLine(31, "0:50", "/mnt/back\\slash", "nfs4", "shared:3 master:1") +
                         "garbage line\n" + "36 25 0:32 / /run/x rw\n";
    const QList<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[0].device, "8:1");
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fileSystemType, "ext4");
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(mounts[1].fileSystemType, "vfat");
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/back\\slash");
    EXPECT_EQ(mounts[2].fileSystemType, "nfs4");
}

TEST(MountTable, ParsesFstabMountPoints) {
    const QString fstab = "# <file system> <mount point> <type>\n"
                          "UUID=1 / ext4 errors=remount-ro 0 1\n"
                          "\n"
                          "  /dev/sdb1\t/media/backup\\040disk  vfat  noauto,user 0 0\n"
                          "UUID=2 none swap sw 0 0\n"
                          "server:/export /mnt/net nfs defaults 0 0\n"
                          "lonely-field\n";
    // Comments, empty lines, the swap entry with mount point "none" and the line with a single
    // field are passed over. Tabs and leading blanks only separate fields, and "\040" is turned
    // back into a blank.
    EXPECT_EQ(parseFstabMountPoints(fstab), (QStringList{"/", "/media/backup disk", "/mnt/net"}));
}

// A machine in a folder: a local disk, a removable disk with a blank in its mount point, a
// non-removable second disk whose mount point shares the removable one's prefix, and network
// mounts.
class RemovableMedia : public testing::Test {
protected:
    void SetUp() override {
        // The link made below must be recognised as lying on the network mount, which takes
        // resolved paths. The base is resolved as well, so that the mount points still match if
        // the temporary folder is itself reached through a link.
        base = QFileInfo(root.path()).canonicalFilePath();
        for (const char* folder : {"home/me/docs", "media/usb disk/photos", "media/usb disk2/music",
                                   "net/share", "sshfs/remote", "media/usb disk/gone-parent"})
            ASSERT_TRUE(QDir().mkpath(base + "/" + folder));
        ASSERT_TRUE(QFile::link(base + "/net/share", base + "/home/me/shared-link"));
        mountInfo = mountLine(1, "8:1", "/", "ext4") + mountLine(2, "8:2", base, "ext4") +
                    mountLine(3, "8:17", base + "/media/usb disk", "vfat") +
                    mountLine(4, "8:33", base + "/media/usb disk2", "ext4") +
                    mountLine(5, "0:40", base + "/net", "nfs4") +
                    mountLine(6, "0:41", base + "/sshfs", "fuse.sshfs");
    }

    TempRoot root;
    QString base;
    QString mountInfo;
};

// Paths that no longer exist are treated differently by medium: "deleted-since" on the removable
// disk is dropped, while "vanished" on the network share stays. "usb disk2" stays because a mount
// point has to match whole folder names.
TEST_F(RemovableMedia, RemovesPathsOnRemovableAndNetworkMedia) {
    QStringList paths = {
        base + "/home/me/docs",          base + "/media/usb disk",
        base + "/media/usb disk/photos", base + "/media/usb disk/photos/deleted-since",
        base + "/media/usb disk2/music", base + "/net/share",
        base + "/net/share/vanished",    base + "/sshfs/remote",
        base + "/home/me/shared-link",   base + "/home/me/vanished",
    };
    filterRemovableMediaFilePathsWith(paths, mountInfo, {"8:16", "8:17"});
    EXPECT_EQ(paths, (QStringList{base + "/home/me/docs", base + "/media/usb disk2/music",
                                  base + "/net/share/vanished", base + "/home/me/vanished"}));
}

// The only mount is "/" and its device is listed as removable. Without an exception for the root,
// every path of such a machine would be dropped.
TEST_F(RemovableMedia, NeverDropsTheSystemStartedFromARemovableDisk) {
    QStringList paths = {base + "/home/me/docs"};
    filterRemovableMediaFilePathsWith(paths, mountLine(1, "8:1", "/", "ext4"), {"8:1"});
    EXPECT_EQ(paths, QStringList{base + "/home/me/docs"});
}

// The removable flag belongs to the whole disk, but the mount names a partition. The number 8:17
// is therefore reached through sdb, whose flag is 1, and its subfolder sdb1, which has a partition
// file. The queue folder has no such file and must not be taken for a partition.
TEST_F(RemovableMedia, ReadsTheMachinesMountTableAndRemovableDisks) {
    ASSERT_TRUE(writeFile(root.path("proc/self/mountinfo"), mountInfo.toUtf8()));
    ASSERT_TRUE(writeFile(root.path("sys/block/sda/removable"), "0\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sda/dev"), "8:0\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sda/sda2/partition"), "2\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sda/sda2/dev"), "8:2\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sdb/removable"), "1\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sdb/dev"), "8:16\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sdb/sdb1/partition"), "1\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sdb/sdb1/dev"), "8:17\n"));
    ASSERT_TRUE(writeFile(root.path("sys/block/sdb/queue/rotational"), "0\n"));

    QStringList paths = {base + "/home/me/docs", base + "/media/usb disk/photos",
                         base + "/media/usb disk2/music", base + "/net/share"};
    filterRemovableMediaFilePaths(paths);
    EXPECT_EQ(paths, (QStringList{base + "/home/me/docs", base + "/media/usb disk2/music"}));
}

TEST(ArchivedFile, RoundTripsUnderTheKeyAsTheUsersOwnFile) {
    TempRoot root;
    const QString path = root.path("Schedules.archive");
    // The list mixes the kinds of values an archive has to carry, including a date in UTC and
    // lists nested in lists and dictionaries, since each must come back equal.
    const QVariantList array = {
        "text",
        qint64(42),
        true,
        2.5,
        QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC),
        QVariantMap{{"name", "Daily"}, {"days", QVariantList{qint64(1), qint64(3), qint64(5)}}},
        QVariantList{"nested", qint64(7)},
    };
    ASSERT_TRUE(writeToArchivedFile(array, path, "Schedules"));
    EXPECT_EQ(modeOf(path), 0600);

    const std::optional<QVariantList> read = initWithContentsOfArchivedFile(path, "Schedules");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, array);

    // A readable file without the key gives an empty list, which differs from the empty optional
    // given for a file that cannot be read.
    const std::optional<QVariantList> otherKey = initWithContentsOfArchivedFile(path, "Other");
    ASSERT_TRUE(otherKey.has_value());
    EXPECT_TRUE(otherKey->isEmpty());

    // Writing again replaces the contents.
    ASSERT_TRUE(writeToArchivedFile({"only"}, path, "Schedules"));
    EXPECT_EQ(initWithContentsOfArchivedFile(path, "Schedules"),
              std::optional<QVariantList>(QVariantList{"only"}));
}

TEST(ArchivedFile, FailuresLeaveNoFileAndReadAsNothing) {
    TempRoot root;
    // A plain file stands where a folder would be needed, so the path below it cannot be created
    // and the write has to report failure.
    ASSERT_TRUE(writeFile(root.path("a-file"), "x"));
    EXPECT_FALSE(writeToArchivedFile({"x"}, root.path("a-file/inside/Schedules"), "Schedules"));
    EXPECT_FALSE(QFileInfo::exists(root.path("a-file/inside/Schedules")));

    EXPECT_FALSE(initWithContentsOfArchivedFile(root.path("missing"), "Schedules").has_value());
    // The text breaks off inside the first key, so it starts like a property list but cannot be
    // parsed.
    ASSERT_TRUE(writeFile(root.path("damaged"), "<?xml version=\"1.0\"?><plist><dict><key>$top"));
    EXPECT_FALSE(initWithContentsOfArchivedFile(root.path("damaged"), "Schedules").has_value());
}
