/*
 * Runs the TSUtility file services against real files, links and permission bits in a temporary
 * tree, and compares the answers with sizes and names known in advance. The volume tests lay out
 * mount folders under that tree and expect the services to find them there, with "/" as the
 * start-up volume. Two fixtures share the setup work: one holds a tree of known total size, the
 * other a tree to delete next to one that must survive. Tests that take permissions away skip or
 * drop the affected checks for root, and give the permissions back where the tree still has to be
 * read or cleared.
 */
#include "HostPaths.h"
#include "TSUtility.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// The file services: volumes, what is at a path, removal and sizes, over trees made for each test.
namespace {

// Names that a shell would split or interpret, so that every file service is shown to take a
// path as one argument.
const QString kAwkwardName = QString::fromUtf8("it's a \"name\" with blanks ünï");

// Parent folders are made on the way, so a test can name a deep path without preparing it.
void writeFile(const QString& path, qsizetype size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A fatal assertion leaves just this helper, not the test that called it, so the test goes on
    // and its later checks fail too.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

// symlink() does not look at its target, so this also makes the dangling links that some tests
// need.
void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

void makeHardLink(const QString& target, const QString& link) {
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Root passes permission checks whatever the mode bits say, so expectations built on chmod hold
// for other users only.
bool isRoot() {
    return ::geteuid() == 0;
}

// The used space of the file system holding the path, taken independently of the code under
// test; other tests write while this runs, so comparisons allow some slack.
quint64 usedSpaceOf(const QString& path) {
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Used space is total less free blocks, in units of f_frsize: 1000 blocks with 400 free at
    // 4096 bytes give 2457600. Blocks reserved for root count as free here, because f_bfree
    // includes them and f_bavail would not.
    return (quint64(info.f_blocks) - info.f_bfree) * info.f_frsize;
}
// 256 MiB.
constexpr quint64 kSlack = 256ull << 20;

// A tree whose sizes are known:
//   top/a.bin 100, top/<awkward>/b.bin 2000, top/<awkward>/deeper/c.bin 30000,
//   top/sibling/d.bin 50 ("<awkward>" must not exclude it), top/hard (a hard link of a.bin:
//   100 more), top/.hidden/h.bin 7, top/empty/, and two symbolic links that lead outside:
//   top/link -> outside/big.bin (5000), top/linkdir -> outside/ (never counted).
class SizeTree : public testing::Test {
protected:
    void SetUp() override {
        top = root.path("data/top");
        outside = root.path("data/outside");
        writeFile(top + "/a.bin", 100);
        writeFile(top + "/" + kAwkwardName + "/b.bin", 2000);
        writeFile(top + "/" + kAwkwardName + "/deeper/c.bin", 30000);
        writeFile(top + "/sibling/d.bin", 50);
        // link() needs an existing file, so this has to come after a.bin is written. Both names
        // lead to the same data, yet sizes are expected per name.
        makeHardLink(top + "/a.bin", top + "/hard");
        writeFile(top + "/.hidden/h.bin", 7);
        QDir().mkpath(top + "/empty");
        writeFile(outside + "/big.bin", 5000);
        makeLink(outside + "/big.bin", top + "/link");
        makeLink(outside, top + "/linkdir");
    }

    // 32257 bytes; the two symbolic links add nothing.
    static constexpr quint64 kTreeSum = 100 + 2000 + 30000 + 50 + 100 + 7;
    // a.bin, <awkward>, b.bin, deeper, c.bin, sibling, d.bin, hard, .hidden, h.bin, empty,
    // link, linkdir.
    static constexpr int kTreeItems = 13;

    // User names and the hidden-files switch sit side by side at the top level. A path counts as
    // excluded when its value is true, so a.bin is listed but stays in. For "alice" the user list
    // marks 32000 bytes and the default list 100, as the missing path has no size.
    QVariantMap exclusions(bool excludeHidden) const {
        QVariantMap user;
        user["User specified Exclusion"] =
            QVariantMap{{top + "/" + kAwkwardName, true}, {top + "/a.bin", false}};
        user["Default Exclusion"] = QVariantMap{{top + "/hard", true}, {root.path("missing"), true}};
        return QVariantMap{{"alice", user}, {"enableExcludeHiddenFilesKey", excludeHidden}};
    }

    TempRoot root;
    QString top;
    QString outside;
};

} // namespace

// --- Volumes ---

TEST(TSUtility, ListsTheStartUpVolumeThenTheMountFolders) {
    TempRoot root;
    const QString user = HostPaths::userName();
    QDir().mkpath(root.path("media/USB Stick"));
    QDir().mkpath(root.path("media/" + user + "/Camera Card"));
    QDir().mkpath(root.path("run/media/" + user + "/" + kAwkwardName));
    writeFile(root.path("media/not-a-volume"), 1);

    // The folder media/<user> holds mounts and is not a volume itself, and the plain file in media
    // is no volume either; neither may appear in the list.
    const QStringList volumes = TSUtility::listMountedVolumesPaths();
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_EQ(volumes.first(), "/");
    EXPECT_THAT(volumes.mid(1), UnorderedElementsAre(root.path("media/USB Stick"),
                                                     root.path("media/" + user + "/Camera Card"),
                                                     root.path("run/media/" + user + "/" + kAwkwardName)));
    EXPECT_FALSE(TSUtility::isTimeMachineFolderPresent());
    // The path looks like a backup folder, but no volume has one, so a match in the backup set
    // alone is not enough.
    EXPECT_FALSE(TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet({"/x/Backups.backupdb"}));
}

TEST(TSUtility, FindsTimeMachineFoldersAtTheTopOfVolumes) {
    TempRoot root;
    QDir().mkpath(root.path("media/USB Stick/Backups.backupdb/Mac"));
    // Neither this one nor the next may be found: the first lies one level too deep, the second is
    // a plain file with the right name.
    QDir().mkpath(root.path("media/Other/deeper/Backups.backupdb"));
    writeFile(root.path("media/Third/Backups.backupdb"), 1);
    QDir().mkpath(root.path("Backups.backupdb"));

    EXPECT_TRUE(TSUtility::isTimeMachineFolderPresent());
    // The start-up volume is "/" and the folder name is joined with another slash, hence the two
    // slashes. The folder itself was made at the top of the temporary root.
    EXPECT_THAT(TSUtility::timeMachineFolders(),
                ElementsAre("//Backups.backupdb", root.path("media/USB Stick/Backups.backupdb")));
    // With folders present on the volumes, the answer now depends on the list: a path must be one
    // of the found folders or lie below one.
    EXPECT_FALSE(TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet({}));
    EXPECT_FALSE(TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet({"/home/a", "/home/b"}));
    EXPECT_TRUE(TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet(
        {"/home/a", root.path("media/USB Stick/Backups.backupdb/Mac")}));
    EXPECT_TRUE(TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet({"//Backups.backupdb"}));
}

// --- File tests ---

TEST(TSUtility, TellsWhatIsAtAPath) {
    TempRoot root;
    const QString folder = root.path(kAwkwardName);
    const QString file = folder + "/file " + kAwkwardName;
    writeFile(file, 3);
    QDir().mkpath(root.path("empty folder"));
    makeLink(root.path("nowhere"), root.path("dangling"));
    makeLink(folder, root.path("folder link"));

    // Links are followed, so the folder link answers like its folder and the dangling link like a
    // missing path. The macDirectory column is true for the plain file alone, and the empty column
    // is false just for folders that have something in them, so files and missing paths count as
    // empty.
    struct Case {
        QString path;
        bool exists, directory, macDirectory, empty;
    };
    const Case cases[] = {
        {file, true, false, true, true},
        {folder, true, true, false, false},
        {root.path("empty folder"), true, true, false, true},
        {root.path("folder link"), true, true, false, false},
        {root.path("dangling"), false, false, false, true},
        {root.path("missing"), false, false, false, true},
        {"", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(TSUtility::isFileExists(c.path), c.exists);
        EXPECT_EQ(TSUtility::isDirectory(c.path), c.directory);
        EXPECT_EQ(TSUtility::isMacDirectory(c.path), c.macDirectory);
        EXPECT_EQ(TSUtility::isEmptyFolder(c.path), c.empty);
    }
    EXPECT_TRUE(TSUtility::isWritableFileAtPath(file));
    EXPECT_FALSE(TSUtility::isWritableFileAtPath(root.path("missing")));
    // Write permission alone is not enough; the file has to be readable as well.
    setMode(file, 0200);
    if (!isRoot()) {
        EXPECT_FALSE(TSUtility::isWritableFileAtPath(file)) << "writable but not readable";
    }
    setMode(file, 0400);
    if (!isRoot()) {
        EXPECT_FALSE(TSUtility::isWritableFileAtPath(file));
    }
}

TEST(TSUtility, ReadPermissionStopsAtTheFirstUnreadableItem) {
    TempRoot root;
    const QString locked = root.path("locked " + kAwkwardName);
    writeFile(locked + "/inner/file.txt", 1);
    writeFile(root.path("open/secret.txt"), 1);

    EXPECT_TRUE(TSUtility::hasReadPermissionForFile(locked + "/inner/file.txt"));
    // A path that does not exist has no unreadable item on the way, so the answer is yes.
    EXPECT_TRUE(TSUtility::hasReadPermissionForFile(root.path("no/such/path")));
    EXPECT_TRUE(TSUtility::hasReadPermissionForFile("relative/missing"));

    setMode(root.path("open/secret.txt"), 0200);
    // Mode 0300 still lets a path pass through the folder but not list it. The file inside could
    // be opened, so the refusal below has to come from checking each folder on the way.
    setMode(locked, 0300);
    if (isRoot())
        GTEST_SKIP() << "the administrator reads everything";
    EXPECT_FALSE(TSUtility::hasReadPermissionForFile(locked + "/inner/file.txt"));
    EXPECT_FALSE(TSUtility::hasReadPermissionForFile(locked));
    EXPECT_FALSE(TSUtility::hasReadPermissionForFile(root.path("open/secret.txt")));
    EXPECT_TRUE(TSUtility::hasReadPermissionForFile(root.path("open")));
    // Gives the owner read access back, so that the folder can be listed and cleared away.
    setMode(locked, 0700);
}

TEST(TSUtility, AutoSyncExistenceIsFalseOnlyForNamesNotFound) {
    TempRoot root;
    writeFile(root.path("folder/file " + kAwkwardName), 1);
    makeLink(root.path("nowhere"), root.path("dangling"));
    EXPECT_TRUE(TSUtility::isFileExistsForAutoSync(root.path("folder/file " + kAwkwardName)));
    EXPECT_TRUE(TSUtility::isFileExistsForAutoSync(root.path("folder")));
    EXPECT_FALSE(TSUtility::isFileExistsForAutoSync(root.path("folder/missing")));
    // Here a file stands where a folder would have to be. The system reports that as a different
    // error from a missing name, and it must count as not found too.
    EXPECT_FALSE(TSUtility::isFileExistsForAutoSync(root.path("folder/file " + kAwkwardName + "/below")));
    EXPECT_FALSE(TSUtility::isFileExistsForAutoSync(root.path("dangling")));
    EXPECT_FALSE(TSUtility::isFileExistsForAutoSync(""));
    // A C string would end at the zero character and name the existing folder, so the path must be
    // turned down as a whole.
    EXPECT_FALSE(TSUtility::isFileExistsForAutoSync(root.path("folder") + QChar(0) + "x"));

    // Without the search bit, looking up a name inside fails for lack of permission, which leaves
    // open whether the name exists.
    setMode(root.path("folder"), 0600);
    if (!isRoot()) {
        EXPECT_TRUE(TSUtility::isFileExistsForAutoSync(root.path("folder/anything")))
            << "an error other than not found answers yes";
    }
    setMode(root.path("folder"), 0700);
}

// --- Removal ---

class Removal : public testing::Test {
protected:
    // The links lead from the victim into keep, so a removal that followed them would destroy
    // files there. The folder "a..b" has dots inside its name and must not be taken for a step to
    // the parent.
    void SetUp() override {
        victim = root.path("victim " + kAwkwardName);
        keep = root.path("keep");
        writeFile(victim + "/a.txt", 1);
        writeFile(victim + "/sub/b.txt", 1);
        writeFile(victim + "/sub/deeper/.hidden", 1);
        writeFile(victim + "/a..b/c.txt", 1);
        writeFile(keep + "/precious.txt", 1);
        writeFile(keep + "/folder/inside.txt", 1);
        makeLink(keep, victim + "/link to folder");
        makeLink(keep + "/precious.txt", victim + "/sub/link to file");
        makeLink(root.path("nowhere"), victim + "/dangling");
    }

    void expectKeepIntact() {
        EXPECT_TRUE(QFile::exists(keep + "/precious.txt"));
        EXPECT_TRUE(QFile::exists(keep + "/folder/inside.txt"));
    }

    TempRoot root;
    QString victim;
    QString keep;
};

TEST_F(Removal, RemovesTheTreeButNeverWhatLinksPointAt) {
    TSUtility::removeFile(victim);
    EXPECT_FALSE(QFileInfo::exists(victim));
    expectKeepIntact();
}

TEST_F(Removal, RemoveFolderDeletesTheSameWay) {
    TSUtility::removeFolder(victim + "/a..b");
    EXPECT_FALSE(QFileInfo::exists(victim + "/a..b"));
    // By now "a..b" is gone, and the rest must go although the path ends in a slash.
    TSUtility::removeFolder(victim + "/");
    EXPECT_FALSE(QFileInfo::exists(victim));
    expectKeepIntact();
}

TEST_F(Removal, ALinkIsRemovedItselfWithOrWithoutATrailingSlash) {
    makeLink(keep, root.path("top link"));
    makeLink(keep, root.path("top link 2"));
    TSUtility::removeFile(root.path("top link"));
    // With a trailing slash the system resolves the link to the folder behind it, so the slash has
    // to come off before the link can be deleted.
    TSUtility::removeFolder(root.path("top link 2/"));
    // QFileInfo::exists() follows links and would answer for the target, so isSymLink() is what
    // tells whether the link itself is still there.
    EXPECT_FALSE(QFileInfo(root.path("top link")).isSymLink());
    EXPECT_FALSE(QFileInfo(root.path("top link 2")).isSymLink());
    TSUtility::removeFile(victim + "/dangling");
    EXPECT_FALSE(QFileInfo(victim + "/dangling").isSymLink());
    expectKeepIntact();
}

TEST_F(Removal, RefusesDotDotDotAndTheRoot) {
    // From inside the victim, "." and ".." name folders with known files, so a removal that
    // accepted them would show in the checks below.
    ASSERT_TRUE(QDir::setCurrent(victim + "/sub"));
    for (const QString& path :
         {QString("."), QString(".."), QString("./"), victim + "/sub/.", victim + "/sub/..",
          victim + "/sub/../", QString("/"), QString("//"), QString()}) {
        TSUtility::removeFile(path);
        TSUtility::removeFolder(path);
    }
    EXPECT_TRUE(QFile::exists(victim + "/sub/b.txt"));
    EXPECT_TRUE(QFile::exists(victim + "/a.txt"));
    // The current directory belongs to the whole process, so it is moved out of the folder before
    // the tree goes away.
    EXPECT_TRUE(QDir::setCurrent(root.path()));
}

TEST_F(Removal, CarriesOnPastWhatCannotBeRemoved) {
    writeFile(victim + "/stuck/inside.txt", 1);
    // Mode 0500 allows listing but no deletion inside, so inside.txt has to stay, and with it
    // "stuck" and the victim folder.
    setMode(victim + "/stuck", 0500);
    TSUtility::removeFile(victim);
    if (isRoot())
        GTEST_SKIP() << "the administrator removes everything";
    EXPECT_TRUE(QFile::exists(victim + "/stuck/inside.txt"));
    // The siblings must be gone in any case: one failure may not end the walk early.
    EXPECT_FALSE(QFileInfo::exists(victim + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(victim + "/sub"));
    expectKeepIntact();
    setMode(victim + "/stuck", 0700);
}

TEST_F(Removal, MissingPathsAreLeftAlone) {
    TSUtility::removeFile(root.path("missing"));
    TSUtility::removeFolder(root.path("missing/deeper"));
    EXPECT_TRUE(QFile::exists(victim + "/a.txt"));
}

// --- Sizes ---

TEST_F(SizeTree, WalkSumsRegularFilesOncePerName) {
    EXPECT_EQ(TSUtility::fastFolderSize(top), kTreeSum);
    EXPECT_EQ(TSUtility::fastFolderSize(top + "/"), kTreeSum);
    EXPECT_EQ(TSUtility::fastFolderSize(top + "/linkdir"), 5000u)
        << "a link to a folder is followed at the top";
    // The walk counts what lies inside a folder, so a plain file as the starting point gives 0.
    EXPECT_EQ(TSUtility::fastFolderSize(top + "/a.bin"), 0u);
    EXPECT_EQ(TSUtility::fastFolderSize(root.path("missing")), 0u);
    EXPECT_EQ(TSUtility::getFolderSize(top), kTreeSum);
    // Here a missing path has no value, while fastFolderSize answers 0 and so cannot be told from
    // an empty folder.
    EXPECT_EQ(TSUtility::getFolderSize(root.path("missing")), std::nullopt);
}

TEST_F(SizeTree, TotalOfAnArrayFollowsLinksAndSkipsMissingPaths) {
    // Named directly, the link counts as its target's 5000 bytes, while the same link met inside
    // top adds nothing: 32257 + 100 + 5000 = 37357.
    EXPECT_EQ(
        TSUtility::calculateTotalSizeInArray({top, top + "/a.bin", top + "/link", root.path("missing")}),
        kTreeSum + 100 + 5000);
    EXPECT_EQ(TSUtility::calculateTotalSizeInArray({}), 0u);
}

TEST_F(SizeTree, SlowSizePausesAfterEveryItem) {
    int pauses = 0;
    const auto count = [&pauses] { ++pauses; };
    EXPECT_EQ(TSUtility::calculateSizeOfFile(top, count), kTreeSum);
    // There is one pause for each item below top, links and folders included, but none for top
    // itself.
    EXPECT_EQ(pauses, kTreeItems);
    EXPECT_EQ(TSUtility::calculateSizeOfFile(top + "/link", count), 5000u);
    EXPECT_EQ(TSUtility::calculateSizeOfFile(root.path("missing"), count), 0u);
    // The count has not moved, because a single file and a missing path involve no walk.
    EXPECT_EQ(pauses, kTreeItems);
    EXPECT_EQ(TSUtility::calculateSizeOfFile(top + "/" + kAwkwardName), 32000u);
}

TEST_F(SizeTree, UnreadableFoldersCountNothing) {
    setMode(top + "/" + kAwkwardName, 0);
    const quint64 size = TSUtility::fastFolderSize(top);
    // The mode is restored before any check or skip, so the tree can be cleared however the test
    // ends.
    setMode(top + "/" + kAwkwardName, 0700);
    if (isRoot())
        GTEST_SKIP() << "the administrator reads everything";
    // The locked folder loses b.bin and c.bin, 2000 + 30000 bytes, and the remaining 257 must
    // still be counted.
    EXPECT_EQ(size, kTreeSum - 32000);
}

TEST_F(SizeTree, DeepTreesAreWalkedAndRemovedWithoutRecursion) {
    const QString deep = root.path("deep");
    ASSERT_TRUE(QDir().mkpath(deep));
    // Built level by level relative to the previous one, as a path this long is slow to resolve.
    int fd = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
    // Each level opens its child and then closes itself, so no more than two of these descriptors
    // are open at a time. A failed open makes fd negative and ends the loop, which the check after
    // it reports.
    for (int level = 0; level < 600 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int leaf = ::openat(fd, "leaf.bin", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(::write(leaf, "12345678901", 11), 11);
    ::close(leaf);
    ::close(fd);

    // The only file lies at the very bottom, so its 11 bytes show that the walk got through all
    // 600 levels.
    EXPECT_EQ(TSUtility::fastFolderSize(deep), 11u);
    TSUtility::removeFile(deep);
    EXPECT_FALSE(QFileInfo::exists(deep));
}

TEST_F(SizeTree, VolumesCountTheirUsedSpace) {
    // This folder counts as a volume, so the answer has to be the used space of its file system
    // and not the 10 bytes of the file.
    writeFile(root.path("media/USB Stick/small.bin"), 10);
    const quint64 used = usedSpaceOf(root.path("media/USB Stick"));
    // If the used space were within the slack, an answer of 10 or even 0 would pass the
    // comparisons below.
    ASSERT_GT(used, kSlack) << "the test needs a file system with some files on it";

    const std::optional<quint64> volume = TSUtility::getFolderSize(root.path("media/USB Stick"));
    ASSERT_TRUE(volume.has_value());
    EXPECT_NEAR(double(*volume), double(used), double(kSlack));
    const std::optional<quint64> startup = TSUtility::getFolderSize("/");
    ASSERT_TRUE(startup.has_value());
    EXPECT_NEAR(double(*startup), double(usedSpaceOf(root.path())), double(kSlack));
    EXPECT_NEAR(double(TSUtility::calculateSizeOfFile("/", [] {})), double(used), double(kSlack));
}

TEST_F(SizeTree, ExclusionTotalsCountMarkedPaths) {
    EXPECT_EQ(TSUtility::totalSizeOfUserExclusionForUser("alice", exclusions(true)), 32000u);
    EXPECT_EQ(TSUtility::totalSizeOfDefaultExclusionForUser("alice", exclusions(true)), 100u);
    // A user without an entry has no exclusions and so a total of 0.
    EXPECT_EQ(TSUtility::totalSizeOfUserExclusionForUser("bob", exclusions(true)), 0u);
    EXPECT_EQ(TSUtility::totalSizeOfUserExclusionForUser("", exclusions(true)), 0u);
    EXPECT_EQ(TSUtility::totalSizeOfDefaultExclusionForUser("alice", {}), 0u);
}

TEST_F(SizeTree, SizeForAUserLeavesOutExcludedAndHiddenItems) {
    // The excluded folder and the hidden one are left out; "sibling" shares the excluded
    // folder's first letters only.
    EXPECT_EQ(TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(top, "alice", exclusions(true)),
              "250 bytes");
    // With the switch off, the 7 bytes of .hidden/h.bin come back.
    EXPECT_EQ(TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(top, "alice", exclusions(false)),
              "257 bytes");
    // "bob" has no list of his own, so just the hidden file is left out.
    EXPECT_EQ(TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(top, "bob", exclusions(true)),
              TSUtility::formatedFileSizeAsString(kTreeSum - 7));
    // 5000 / 1024 = 4.88, which rounds to 4.9.
    EXPECT_EQ(
        TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(top + "/link", "alice", exclusions(true)),
        "4.9 KB");
    EXPECT_EQ(TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(root.path("missing"), "alice", {}),
              "0 bytes");
}

TEST_F(SizeTree, StartUpVolumeLessExclusionsNeverWrapsBelowZero) {
    // A sparse file's size can exceed everything the volume holds.
    const QString sparse = root.path("data/sparse.img");
    const int fd = ::open(QFile::encodeName(sparse).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way sets its length to 2^43 bytes, 8 TiB, without writing any data.
    const bool grown = ::ftruncate(fd, off_t(1) << 43) == 0;
    ::close(fd);
    if (!grown)
        GTEST_SKIP() << "the file system does not hold sparse files this large";
    QVariantMap excluded = exclusions(true);
    // The nested map comes out of the variant as a copy, so the changed version has to be stored
    // back under "alice".
    QVariantMap user = excluded["alice"].toMap();
    user["Default Exclusion"] = QVariantMap{{sparse, true}};
    excluded["alice"] = user;
    ASSERT_GT(quint64(1) << 43, usedSpaceOf(root.path()));
    // An unsigned subtraction of 8 TiB from the smaller used space would wrap to a number near
    // 2^64, so the result has to stop at 0.
    EXPECT_EQ(TSUtility::calculateSizeOfFileForUserWithExcludedDictionary("/", "alice", excluded), "0 bytes");
}

TEST(TSUtility, ExclusionRulesMatchWholeFolders) {
    // This is the map of a single user, one level below what the size functions take.
    const QVariantMap entry{
        {"User specified Exclusion",
         QVariantMap{{"/home/a/Docs", true}, {"/home/a/Music/", true}, {"/home/a/Keep", false}, {"", true}}}};
    struct Case {
        const char* path;
        bool excluded;
    };
    // A rule covers its folder and what lies below it, with or without a slash at its end. "Docs2"
    // shares letters with "Docs" but is another folder, and the empty rule must not match
    // everything, or the last two rows would come out true.
    const Case cases[] = {{"/home/a/Docs", true},    {"/home/a/Docs/x.txt", true},
                          {"/home/a/Docs2", false},  {"/home/a/Music/song.mp3", true},
                          {"/home/a/Keep/x", false}, {"/home/a", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TSUtility::shouldExcludeUserFile(c.path, entry), c.excluded) << c.path;
    EXPECT_FALSE(TSUtility::shouldExcludeUserFile("/home/a/Docs", {}));

    // Without the key hidden files are excluded, so leaving them in takes an explicit false. A dot
    // at the start of a folder on the way is enough, as "x" itself is not hidden.
    EXPECT_TRUE(TSUtility::shouldExcludeHiddenFile("/home/a/.cache/x", {}));
    EXPECT_FALSE(TSUtility::shouldExcludeHiddenFile("/home/a/visible", {}));
    EXPECT_TRUE(
        TSUtility::shouldExcludeHiddenFile("/home/a/.cache", {{"enableExcludeHiddenFilesKey", true}}));
    EXPECT_FALSE(
        TSUtility::shouldExcludeHiddenFile("/home/a/.cache", {{"enableExcludeHiddenFilesKey", false}}));
}
