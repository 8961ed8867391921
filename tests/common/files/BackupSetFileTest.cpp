/*
 * Checks the files that hold the backup set and the check states: the order of the paths, the
 * access modes, what is kept of odd or damaged content, and whether a save survives a kill. Many
 * tests put content in place through PropertyList or a damage, going round the class under test,
 * and then read it through that class. The last test forks a child that saves without end while
 * the parent picks the moment to kill it.
 */
#include "BackupSetFile.h"
#include "CheckStateFile.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps only the permission bits, so a regular file's 0100600 gives 0600. A failed stat gives -1,
// which no expected mode equals, so a missing file fails the check.
int modeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

TEST(BackupSetFile, FilesComeBeforeFoldersEachInCaseInsensitiveOrder) {
    TempRoot root;
    // Only the folders are made on disk. The two .txt paths do not exist and still have to sort as
    // files.
    for (const char* folder : {"home/a/docs", "home/a/Music", "home/a/bin"})
        QDir().mkpath(root.path(folder));
    const QStringList paths = {root.path("home/a/docs"), root.path("home/a/Zeta.txt"),
                               root.path("home/a/Music"), root.path("home/a/alpha.txt"),
                               root.path("home/a/bin")};
    // Case decides nothing here: by character code Music would come before bin and docs, and
    // Zeta.txt before alpha.txt.
    EXPECT_EQ(BackupSetFile::sortedPaths(paths),
              (QStringList{root.path("home/a/alpha.txt"), root.path("home/a/Zeta.txt"),
                           root.path("home/a/bin"), root.path("home/a/docs"), root.path("home/a/Music")}));
}

TEST(BackupSetFile, TheSetIsWrittenAsAnArrayOfTheUsersOwn) {
    TempRoot root;
    const BackupSetFile file(root.path("data/norvane/alice/Backupset.plist"));
    ASSERT_TRUE(file.write({"/home/a/b.txt"}));
    EXPECT_EQ(PropertyList::read(file.path()), QVariant(QVariantList{"/home/a/b.txt"}));
    EXPECT_EQ(modeOf(file.path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(file.path()).path()), 0700);
    EXPECT_TRUE(file.lists("/home/a/b.txt"));
    // Only an exact entry counts as listed; the folder that holds a listed file does not.
    EXPECT_FALSE(file.lists("/home/a"));
}

// Whatever another program left in the file loads, and what loads saves back without a loss.
TEST(BackupSetFile, HostileSetsLoadAndSaveBack) {
    TempRoot root;
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many.append(QString("/home/a/f%1").arg(i));
    const QList<QStringList> sets = {
        {"relative/path", "/home/a/x", "/home/a/x", "", "/home/a/line\nfeed"},
        many,
    };
    for (const QStringList& set : sets) {
        const BackupSetFile file(root.path("data/set.plist"));
        ASSERT_TRUE(PropertyList::write(file.path(), QVariant(set)));
        const QStringList loaded = file.read();
        // Compared without order, since a save may sort the paths.
        EXPECT_EQ(QSet<QString>(loaded.cbegin(), loaded.cend()), QSet<QString>(set.cbegin(), set.cend()));
        ASSERT_TRUE(file.write(loaded));
        // The comparison above cannot see a lost duplicate, because /home/a/x counts once in a
        // QSet. The size can: the first set must still have 5 entries, not 4.
        EXPECT_EQ(file.read().size(), set.size());
    }
}

TEST(BackupSetFile, ADamagedOrForeignFileIsAnEmptySet) {
    TempRoot root;
    const BackupSetFile file(root.path("data/set.plist"));
    for (const FileDamage& damage : propertyListDamages()) {
        damage.apply(file.path());
        EXPECT_TRUE(file.read().isEmpty()) << damage.name;
    }
    QFile::remove(file.path());
    ASSERT_TRUE(PropertyList::write(file.path(), QVariantList{"/home/a", 5, QVariantMap{}}));
    // The number and the map are dropped one by one, and the string beside them stays.
    EXPECT_EQ(file.read(), QStringList{"/home/a"});
}

TEST(CheckStateFile, AValueOtherThanTheThreeStatesReadsNotSelected) {
    TempRoot root;
    const CheckStateFile file(root.path("data/checks.plist"));
    // The state must be one of three strings: "2" is outside them, and /e holds the integer 1
    // rather than "1", so both read as "0". Their keys stay in the map.
    ASSERT_TRUE(PropertyList::write(
        file.path(),
        QVariantMap{{"/a", "1"}, {"/b", "-1"}, {"/c", "0"}, {"/d", "2"}, {"/e", 1}, {"/f", QVariantList{}}}));
    const QVariantMap states = file.read();
    EXPECT_EQ(states,
              (QVariantMap{{"/a", "1"}, {"/b", "-1"}, {"/c", "0"}, {"/d", "0"}, {"/e", "0"}, {"/f", "0"}}));
    ASSERT_TRUE(file.write(states));
    EXPECT_EQ(modeOf(file.path()), 0600);
}

// A save killed at any moment leaves the set of before or the one being saved, never a part of
// one or none, so the next scheduled run still backs up a whole set.
TEST(BackupSetFile, AKillDuringRepeatedSavesLeavesTheOldOrTheNewSet) {
    TempRoot root;
    const BackupSetFile file(root.path("data/set.plist"));
    QStringList older;
    QStringList newer;
    for (int i = 0; i < 2000; ++i) {
        older.append(QString("/home/a/old%1").arg(i));
        newer.append(QString("/home/a/new%1").arg(i));
    }
    ASSERT_TRUE(file.write(older));
    for (int attempt = 0; attempt < 10; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run the rest of the test as a second
            // process; only the kill ends it. Round 0 saves the newer set, round 1 the older, and
            // so on, so the content keeps changing whichever set the last attempt left.
            for (int round = 0;; ++round)
                BackupSetFile(file.path()).write(round % 2 ? older : newer);
        }
        // The kill comes once the child has replaced the file at least once.
        const QByteArray before = bytesOf(file.path());
        // Gives up after 10000 waits of a millisecond, about ten seconds, so a child that saves
        // nothing cannot hang the test.
        for (int wait = 0; wait < 10000 && bytesOf(file.path()) == before; ++wait)
            usleep(1000);
        // Moves the kill by 0 to 4 ms, so that it lands at different points of a save; attempt 7,
        // for example, waits 2 ms.
        usleep(1000 * (attempt % 5));
        kill(child, SIGKILL);
        int status = 0;
        // Once this returns the child is gone, and nothing can replace the file during the read
        // below.
        waitpid(child, &status, 0);
        const QStringList stored = file.read();
        EXPECT_TRUE(stored == BackupSetFile::sortedPaths(older) ||
                    stored == BackupSetFile::sortedPaths(newer))
            << "entries: " << stored.size();
    }
}
