/*
 * Checks the rules that decide which paths a backup leaves out by default. A stored map from
 * folder to on or off goes through defaultExclusionsForRun(), which drops rules that would take
 * the home and adds the forced system folders. The resulting rules, together with the mounted
 * volume roots, are then handed to isDefaultExcluded() for each path in question. The closing test
 * runs this whole chain over a home filled with files, while the earlier ones take single steps.
 * Each test that asks HostPaths for a folder creates a TempRoot first.
 */
#include "BackupExclusions.h"
#include "HostPaths.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A match has to end at a slash or at the end of the path. "/home/a/Documents" begins with the
// characters of "/home/a/Doc", but the next one is "u", so it is not covered. A trailing slash on
// the folder changes nothing, "/" covers every absolute path, and an empty folder covers none.
TEST(ExclusionRules, AFolderCoversItselfAndWhatIsInsideByWholeComponents) {
    const struct {
        const char* path;
        const char* folder;
        bool covered;
    } cases[] = {
        {"/home/a/Doc", "/home/a/Doc", true},
        {"/home/a/Doc/x.txt", "/home/a/Doc", true},
        {"/home/a/Documents", "/home/a/Doc", false},
        {"/home/a/Documents/x.txt", "/home/a/Doc", false},
        {"/home/a/Doc2/x", "/home/a/Doc", false},
        {"/home/a", "/home/a/Doc", false},
        {"/anything/at/all", "/", true},
        {"/home/a/Doc/x", "/home/a/Doc/", true},
        {"/home/a/Doc", "", false},
    };
    for (const auto& check : cases)
        EXPECT_EQ(BackupExclusions::isSameOrInside(check.path, check.folder), check.covered)
            << check.path << " in " << check.folder;
}

TEST(ExclusionRules, DefaultRulesNeverTakeTheHomeAndAlwaysLeaveOutTheSystemsOwnFolders) {
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    // Three of these rules would swallow the home: the root, the parent of the home, and the home
    // itself spelled with a trailing slash. Music lies inside the home and may stay.
    const QVariantMap rules =
        BackupExclusions::defaultExclusionsForRun({{"/", true},
                                                   {HostPaths::underRoot("/home"), true},
                                                   {home + "/", true},
                                                   {home + "/Music", true},
                                                   {HostPaths::underRoot("/usr"), false}});

    EXPECT_FALSE(rules.contains("/"));
    EXPECT_FALSE(rules.contains(HostPaths::underRoot("/home")));
    // The rule went in as home + "/", so this looks for the same folder under its spelling without
    // the slash. The check on Documents/a.txt further down also fails if a rule for the home
    // survives with effect under another spelling.
    EXPECT_FALSE(rules.contains(home));
    EXPECT_TRUE(rules.value(home + "/Music").toBool()) << "a folder inside the home may be left out";
    EXPECT_FALSE(rules.value(HostPaths::underRoot("/usr")).toBool()) << "a rule switched off stays off";
    // None of these four was in the stored map, so they can only come from
    // defaultExclusionsForRun() itself.
    for (const char* system : {"/proc", "/sys", "/dev", "/run"})
        EXPECT_TRUE(rules.value(HostPaths::underRoot(system)).toBool()) << system;
    // Uses contains() because value() on a missing key also converts to false, which would hide an
    // entry that had been added but switched off.
    EXPECT_FALSE(rules.contains(HostPaths::underRoot("/var/cache")));
    EXPECT_FALSE(rules.contains(home + "/.cache")) << "a cache the user did not choose is backed up";

    const QStringList volumes = BackupExclusions::mountedVolumeRoots();
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(home + "/Documents/a.txt", rules, volumes));
    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/proc/1/status"), rules, volumes));
    // "/processes" shares its first letters with "/proc" but is a different component, so the
    // forced rule must not reach it.
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/processes"), rules, volumes));
}

TEST(ExclusionRules, DefaultRulesStopAtMountedVolumesWhoseFolderAloneCanBeLeftOut) {
    TempRoot root;
    const QString media = HostPaths::mapMacPath("/Volumes");
    const QString runMedia = HostPaths::underRoot("/run/media");
    const QStringList volumes = BackupExclusions::mountedVolumeRoots();
    ASSERT_TRUE(volumes.contains(media) && volumes.contains(runMedia));
    // The rules are built by hand, without defaultExclusionsForRun(), so that only these two can
    // have an effect.
    const QVariantMap rules = {{media, true}, {HostPaths::underRoot("/run"), true}};

    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(media, rules, volumes));
    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(media + "/", rules, volumes));
    // The volume root lies between the rule and the file and stops the rule there. The rule on the
    // volume folder itself still leaves out that folder, with or without a trailing slash, but not
    // the disks below it.
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(media + "/Disk/Photos/a.jpg", rules, volumes));
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(runMedia + "/alice/Stick/a.txt", rules, volumes))
        << "a rule for /run does not reach into the volumes mounted under it";
    // No volume root lies between /run and this path, so the rule for /run applies as usual.
    EXPECT_TRUE(
        BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/run/user/1000/x"), rules, volumes));
}

TEST(ExclusionRules, TheDefaultListIsTheSystemsFoldersTheVolumesAndTheUsersCacheAndTrash) {
    TempRoot root;
    const QStringList list = BackupExclusions::defaultExclusionList();
    QStringList expected;
    for (const char* folder : {"/bin", "/boot", "/dev", "/etc", "/lib", "/proc", "/run", "/sbin", "/sys",
                               "/tmp", "/usr", "/var", "/media", "/run/media"})
        expected << HostPaths::underRoot(folder);
    expected << HostPaths::cacheHome() << HostPaths::dataHome() + "/Trash";
    // QStringList compares element by element, so the order counts too: the fourteen system
    // folders first, then the cache, then the trash.
    EXPECT_EQ(list, expected);
    const QString home = HostPaths::homeFolder();
    // The home is the path and the list entry is the folder. The cache and the trash lie inside
    // the home and pass; an entry equal to the home or above it would fail.
    for (const QString& folder : list)
        EXPECT_FALSE(BackupExclusions::isSameOrInside(home, folder))
            << folder.toStdString() << " would take the home";
    EXPECT_EQ(BackupExclusions::forcedExclusions(),
              (QStringList{HostPaths::underRoot("/proc"), HostPaths::underRoot("/sys"),
                           HostPaths::underRoot("/dev"), HostPaths::underRoot("/run")}));
}

// A home as a desktop leaves it: only what the list names for the user is left out, and what the
// user switched off is backed up, except the pseudo file systems.
TEST(ExclusionRules, AWalkOfAHomeUnderTheDefaultsLeavesOutOnlyTheCacheAndTheTrash) {
    TempRoot root;
    const QString home = HostPaths::homeFolder();
    // Several names resemble listed folders without being them: tmp-notes, var and
    // Documents/usr/lib sit below the home, while the rules are absolute paths. The file in
    // .local/share/app shows that the trash rule does not take its neighbours in the data folder.
    const QStringList files{"Documents/report.odt",     "Music/a.ogg",
                            ".config/app/settings.ini", ".local/share/app/db",
                            ".cache/thumbnails/x.png",  ".local/share/Trash/files/old.txt",
                            "tmp-notes/a.txt",          "var/data.txt",
                            "Documents/usr/lib/readme"};
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(home + "/" + file).path()));
        writeBytes(home + "/" + file, "x");
    }
    QVariantMap allOn;
    QVariantMap allOff;
    for (const QString& folder : BackupExclusions::defaultExclusionList()) {
        allOn.insert(folder, true);
        allOff.insert(folder, false);
    }
    const QStringList volumes = BackupExclusions::mountedVolumeRoots();
    const auto leftOut = [&](const QVariantMap& stored) {
        const QVariantMap rules = BackupExclusions::defaultExclusionsForRun(stored);
        QStringList out;
        // Without QDir::Hidden the walk would skip .cache, .config and .local, and the trash and
        // the cache would never be tested.
        QDirIterator walk(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            // Cuts off the home and the slash after it: with a home of "/h", "/h/var/data.txt"
            // becomes "var/data.txt".
            if (BackupExclusions::isDefaultExcluded(path, rules, volumes))
                out << path.mid(home.size() + 1);
        }
        // A directory walk has no fixed order, so the result is sorted before it is compared with
        // a literal list.
        out.sort();
        return out;
    };
    EXPECT_EQ(leftOut(allOn), (QStringList{".cache/thumbnails/x.png", ".local/share/Trash/files/old.txt"}));
    EXPECT_EQ(leftOut(allOff), QStringList());
    // Every stored rule is off here, yet /sys is still left out because the forced folders are
    // switched on again for the run. /usr is not forced and stays off.
    const QVariantMap rules = BackupExclusions::defaultExclusionsForRun(allOff);
    EXPECT_TRUE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/sys/kernel/x"), rules, volumes));
    EXPECT_FALSE(BackupExclusions::isDefaultExcluded(HostPaths::underRoot("/usr/share/x"), rules, volumes));
}

} // namespace
