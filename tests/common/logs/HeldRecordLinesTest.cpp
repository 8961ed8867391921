/*
 * Checks that text which cannot be written is held for its file and written later in the order it
 * was given. write() tries at once, writeHeld() tries again with what is left, and isEmpty() tells
 * whether anything still waits.
 */
#include "HeldRecordLines.h"

#include "StandinWorld.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file is kept from being written by a plain file where its folder should be; taking that file
// away is space returning.
TEST(HeldRecordLines, TextThatCouldNotBeWrittenFollowsInOrderOnceItCan) {
    TempRoot root;
    const QString written = root.path("logs/ScheduledBackup.log");
    const QString blocked = root.path("sessions/Schedule 12-09-2026-20-07-20");
    writeText(root.path("sessions"), "in the way");
    HeldRecordLines held;

    held.write(written, "goes out at once\n");
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(fileContents(written), "goes out at once\n");

    held.write(blocked, "verdict\n");
    // This text has to queue behind the verdict, which the contents read after the folder is free
    // confirm.
    held.write(blocked, "Backup failed.\n");
    held.write(written, "not ahead of the held text\n");
    EXPECT_FALSE(held.isEmpty());
    EXPECT_FALSE(held.writeHeld()) << "there is still no room";
    EXPECT_EQ(fileContents(written), "goes out at once\nnot ahead of the held text\n")
        << "a file with nothing held is not held back by another";

    ASSERT_TRUE(QFile::remove(root.path("sessions")));
    EXPECT_TRUE(held.writeHeld());
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(fileContents(blocked), "verdict\nBackup failed.\n");
    // With nothing held the call still reports success, and the unchanged file shows that the pass
    // before it let go of what it wrote.
    EXPECT_TRUE(held.writeHeld()) << "nothing is written twice";
    EXPECT_EQ(fileContents(blocked), "verdict\nBackup failed.\n");
}

} // namespace
