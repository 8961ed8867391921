/*
 * Feeds the parser a hand-made mount table, then has a default-constructed watcher read the real
 * one.
 */
#include "MountWatcher.h"

#include <gtest/gtest.h>

namespace {

TEST(MountWatcher, ReadsTheMountPointsOfTheTableWithTheirEscapesUndone) {
    // The fifth field is the mount point; \040 is octal for a space and \134 for a backslash, and
    // the last line has too few fields to yield an entry.
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /proc rw,nosuid shared:12 - proc proc rw\n"
                             "90 22 8:17 / /media/alice/My\\040Disk rw shared:50 - vfat /dev/sdb1 rw\n"
                             "91 22 8:18 / /media/back\\134slash rw - vfat /dev/sdb2 rw\n"
                             "short line\n";
    EXPECT_EQ(MountWatcher::parseMountPoints(table),
              (QStringList{"/", "/proc", "/media/alice/My Disk", "/media/back\\slash"}));
}

TEST(MountWatcher, TheProgramsOwnTableListsTheRoot) {
    const MountWatcher watcher;
    EXPECT_TRUE(watcher.mountPoints().contains("/"));
}

} // namespace
