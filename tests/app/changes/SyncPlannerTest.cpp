/*
 * Checks which files of an account are offered for download because the local side lacks them, and
 * when a comparison must not be made at all. A fake disk answers the planner's questions about
 * local paths, and two kinds of listing, an rsync dry run and XML search hits, are fed in; both
 * add to one plan, which is then read back. The later tests cover which rsync errors are worth
 * another try and how absent mounts are found from the system's mount tables.
 */
#include "SyncPlanner.h"
#include "AbsentVolumes.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// A local disk described by sets: the files and folders that exist, the folders that cannot be
// read and the places where nothing is mounted.
struct FakeDisk {
    QSet<QString> files;
    QSet<QString> folders;
    QSet<QString> unreadable;
    QString absentPlace;

    // The callbacks are matched by position: exists, is a folder, can be read, and the absent
    // place a path lies on. They capture this, so the FakeDisk must outlive any planner built from
    // them.
    SyncPlanner::LocalDisk disk() const {
        return {[this](const QString& path) { return files.contains(path) || folders.contains(path); },
                [this](const QString& path) { return folders.contains(path); },
                [this](const QString& path) {
                    // An unreadable folder covers itself and everything below it. The added slash
                    // stops /d/locked from also covering a neighbour such as /d/locked2.
                    for (const QString& folder : unreadable) {
                        if (path == folder || path.startsWith(folder + "/"))
                            return false;
                    }
                    return true;
                },
                [this](const QString& path) {
                    // Gives back the absent place itself, not just a yes, so /d/disk/b.txt yields
                    // /d/disk; an empty answer means that nothing is missing there.
                    return !absentPlace.isEmpty() &&
                                   (path == absentPlace || path.startsWith(absentPlace + "/"))
                               ? absentPlace
                               : QString();
                }};
    }
};

// Wraps the entries in rsync's opening line and closing totals. The closing part matters, as a
// listing without it counts as cut off and offers nothing.
QString dryRun(const QStringList& entries) {
    return "receiving incremental file list\n./\n" + entries.join('\n') +
           "\n\nsent 20 bytes  received 120 bytes  280.00 bytes/sec\ntotal size is 1234  speedup is 8.81 "
           "(DRY RUN)\n";
}

QString hit(const QString& path) {
    return QString(
               R"(<hit perm="-rw-r--r--" size="1" mod_time="2026-01-05 10:00:00" file_ver="1" in_trash="0" fname="%1"/>)")
        .arg(path);
}

} // namespace

TEST(SyncPlanner, ClassicDryRunOffersWhatTheLocalSideLacks) {
    struct Case {
        const char* label;
        QString output;
        FakeDisk disk;
        QStringList plan;
    };
    const SyncPlanner::Folder folder{"/home/ann/Docs", "/home/ann/Docs"};
    // Paths in the plan are the folder's account path joined with the entry. In the first case a/
    // is offered and a/x is not repeated, since the folder brings it along. Existing names, locked
    // or unmounted places, index files and entries such as ../../etc/passwd, /etc/passwd and ./y
    // drop out one by one, while the good entry beside them is still offered.
    const Case cases[] = {
        {"a folder takes the files under it along",
         dryRun({"a/", "a/x", "b.txt"}),
         {{}, {"/home/ann/Docs"}, {}, {}},
         {"/home/ann/Docs/a/", "/home/ann/Docs/b.txt"}},
        {"names with a blank and beyond ASCII",
         dryRun({"my file.txt", QString::fromUtf8("résumé.pdf")}),
         {},
         {"/home/ann/Docs/my file.txt", QString::fromUtf8("/home/ann/Docs/résumé.pdf")}},
        {"a name that is a local folder or file stays",
         dryRun({"sub/", "kept.txt", "gone.txt"}),
         {{"/home/ann/Docs/kept.txt"}, {"/home/ann/Docs/sub"}, {}, {}},
         {"/home/ann/Docs/gone.txt"}},
        {"nothing under a folder that cannot be read",
         dryRun({"locked/a.txt", "locked/deep/b.txt", "open.txt"}),
         {{}, {"/home/ann/Docs/locked"}, {"/home/ann/Docs/locked"}, {}},
         {"/home/ann/Docs/open.txt"}},
        {"nothing on a volume that is not mounted",
         dryRun({"disk/a.txt", "other.txt"}),
         {{}, {}, {}, "/home/ann/Docs/disk"},
         {"/home/ann/Docs/other.txt"}},
        {"index files and names leaving the folder stay",
         dryRun({"x.idxlist", "../../etc/passwd", "/etc/passwd", "./y", "z.txt"}),
         {},
         {"/home/ann/Docs/z.txt"}},
        {"a listing cut off before its summary offers nothing",
         "receiving incremental file list\na.txt\nb.txt\n",
         {},
         {}},
        {"a listing with no entries", dryRun({}), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new planner for each case, because listings add up in the plan.
        SyncPlanner planner(c.disk.disk());
        planner.addClassicListing(folder, c.output);
        EXPECT_EQ(planner.plan(), c.plan);
    }
}

// Leaving an entry out must not be silent: the one in the locked folder is logged with its full
// path, the one on the absent volume at least with the volume's place.
TEST(SyncPlanner, SkippedEntriesAreNamedInTheSessionLog) {
    FakeDisk disk{{}, {"/d/locked"}, {"/d/locked"}, "/d/disk"};
    SyncPlanner planner(disk.disk());
    planner.addClassicListing({"/d", "/d"}, dryRun({"locked/a.txt", "disk/b.txt"}));
    EXPECT_TRUE(planner.plan().isEmpty());
    const QString lines = planner.sessionLines().join('\n');
    EXPECT_TRUE(lines.contains("/d/locked/a.txt")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("/d/disk")) << lines.toStdString();
}

// The multiple-computer folder is the first component of the account path only.
TEST(SyncPlanner, EntriesAreTestedAtTheirLocalPath) {
    FakeDisk disk{{"/home/ann/kept.txt"}, {"/home/ann"}, {}, {}};
    SyncPlanner planner(disk.disk());
    // The account path comes first, the local path second. An entry is looked up at
    // /home/ann/kept.txt but offered as /Office_MAC/home/ann/gone.txt; testing the account path on
    // the disk would find nothing and offer kept.txt again.
    const SyncPlanner::Folder folder{"/Office_MAC/home/ann", "/home/ann"};
    planner.addClassicListing(folder, dryRun({"kept.txt", "gone.txt"}));
    planner.addOrkaHits(
        folder,
        QStringList{hit("/Office_MAC/home/ann/kept.txt"), hit("/Office_MAC/home/ann/old.doc")}.join('\n'));
    // One plan from both listings, in the order they were added; kept.txt was dropped from each.
    EXPECT_EQ(planner.plan(), (QStringList{"/Office_MAC/home/ann/gone.txt", "/Office_MAC/home/ann/old.doc"}));
}

TEST(SyncPlanner, OrkaHitsOutsideTheFolderOrOfFoldersAreNotOffered) {
    FakeDisk disk{{}, {"/d"}, {"/d/locked"}, {}};
    SyncPlanner planner(disk.disk());
    // Hits carry full paths, so each is checked against the folder: /d2/b.txt merely starts with
    // the same letters, /d/../etc/passwd climbs out, and the trailing slash marks /d/sub/ as a
    // folder.
    const QStringList lines{"<search>",
                            hit("/d/a.txt"),
                            hit("/d2/b.txt"),
                            hit("/d/sub/"),
                            hit("/d/locked/c.txt"),
                            hit("/d/../etc/passwd"),
                            hit("/d/i.idxlist"),
                            "</search>"};
    planner.addOrkaHits({"/d", "/d"}, lines.join('\n'));
    EXPECT_EQ(planner.plan(), QStringList{"/d/a.txt"});
}

TEST(SyncPlanner, AFolderIsComparedOnlyWhenItsLocalSideCanVouch) {
    struct Case {
        const char* label;
        FakeDisk disk;
        bool refused;
    };
    // An empty mount point still exists as a readable folder, and comparing against it would make
    // everything in the account look missing locally. It is therefore refused like an unreadable
    // or nonexistent folder, also when the absent place, /m, lies further up.
    const Case cases[] = {
        {"a readable local folder", {{}, {"/m/d"}, {}, {}}, false},
        {"an empty mount point", {{}, {"/m/d"}, {}, "/m/d"}, true},
        {"below an absent volume", {{}, {"/m/d"}, {}, "/m"}, true},
        {"an unreadable folder", {{}, {"/m/d"}, {"/m/d"}, {}}, true},
        {"no local folder", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // refusalOf gives a reason as text, and an empty one lets the comparison go ahead.
        EXPECT_EQ(SyncPlanner(c.disk.disk()).refusalOf({"/m/d", "/m/d"}).isEmpty(), !c.refused);
    }
}

TEST(SyncPlanner, OnlyPassingErrorsAreRetried) {
    // An "rsync error" line alone does not earn a retry: the socket error does, but the same
    // prefix beside a denied path, a missing file, an overlong name, IOERROR or mkstemp does not.
    // Blank text and a wrong password are not retried either.
    const struct {
        const char* text;
        bool retried;
    } cases[] = {
        {"rsync error: error in socket IO (code 10) at clientserver.c(122)", true},
        {"rsync: failed to connect\nrsync error: some files could not be transferred (code 23)", false},
        {"rsync error: x\nSFERROR: \"/a\",\"denied\"", false},
        {"rsync: link_stat \"/a\" failed: No such file or directory (2)\nrsync error: x", false},
        {"rsync error: File name too long", false},
        {"rsync error: IOERROR", false},
        {"rsync error: mkstemp", false},
        {"\r\n\n", false},
        {"", false},
        {"@ERROR: password mismatch", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncPlanner::isRetryableError(QString::fromUtf8(c.text)), c.retried) << c.text;
}

TEST(AbsentVolumes, APlaceWithNothingMountedIsAbsent) {
    // The doubled backslash leaves \040 in the text, the mount tables' way of writing a blank, so
    // this entry is the place "/mnt/data disk".
    const QString mountInfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "40 22 8:17 / /media/ann/usb rw - vfat /dev/sdb1 rw\n"
                              "41 22 8:33 / /mnt/data\\040disk rw - ext4 /dev/sdc1 rw\n";
    const QString fstab = "UUID=1 / ext4 defaults 0 1\n"
                          "UUID=2 /mnt/backup ext4 noauto 0 2\n"
                          "UUID=3 /mnt/data\\040disk ext4 defaults 0 2\n";
    // /mnt/backup is in fstab and /media/ann/old in the third list, but neither is in the mount
    // information, so both are absent. The other places named are mounted.
    const AbsentVolumes volumes(mountInfo, fstab, {"/", "/media/ann/usb", "/media/ann/old"});
    const struct {
        const char* path;
        const char* absent;
    } cases[] = {
        {"/home/ann/Docs", ""},
        {"/mnt/backup", "/mnt/backup"},
        {"/mnt/backup/Docs/a", "/mnt/backup"},
        {"/mnt/backup2/Docs", ""},
        {"/mnt/data disk/Docs", ""},
        {"/media/ann/usb/Photos", ""},
        {"/media/ann/old/Photos", "/media/ann/old"},
    };
    // A path is absent with the place it lies under, so /mnt/backup/Docs/a gives /mnt/backup,
    // while /mnt/backup2/Docs only shares the first letters and is not affected.
    for (const auto& c : cases)
        EXPECT_EQ(volumes.absentPlaceOf(c.path), QString(c.absent)) << c.path;
}
