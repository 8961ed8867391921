/*
 * Checks that the folder maker creates a whole missing chain with owner-only modes, keeps the mode
 * of a folder already there, and reports failure where a file blocks the path or the path is null.
 * Real folders in a temporary root are inspected with stat.
 */
#include "Directiry_Creation.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Gives the permission bits with the file type masked off, or 0 when stat fails, so a missing
// folder fails the 0700 comparison.
mode_t modeOf(const QString& path) {
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

TEST(Directiry_Creation, CreatesEveryMissingFolderPrivateAndLeavesExistingOnesAlone) {
    TempRoot root;
    ASSERT_TRUE(QDir().mkpath(root.path("shared")));
    // Mode 0705 differs from 0700, so a changed mode on the existing parent would show.
    ASSERT_TRUE(QFile::setPermissions(root.path("shared"), QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ExeOwner | QFile::ReadOther |
                                                               QFile::ExeOther));

    ASSERT_TRUE(Directiry_Creation::createDirectoryHierarchyAtPath(root.path("shared/a b/c/d")));
    for (const char* made : {"shared/a b", "shared/a b/c", "shared/a b/c/d"})
        EXPECT_EQ(modeOf(root.path(made)), 0700u) << made;
    EXPECT_EQ(modeOf(root.path("shared")), 0705u);
    // A second call on an existing chain succeeds.
    EXPECT_TRUE(Directiry_Creation::createDirectoryHierarchyAtPath(root.path("shared/a b/c/d")));
}

TEST(Directiry_Creation, FailsWhereNoFolderCanBe) {
    TempRoot root;
    QFile file(root.path("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(Directiry_Creation::createDirectoryHierarchyAtPath(root.path("file")));
    EXPECT_FALSE(Directiry_Creation::createDirectoryHierarchyAtPath(root.path("file/below")));
    EXPECT_FALSE(Directiry_Creation::createDirectoryHierarchyAtPath(QString()));
    EXPECT_TRUE(QFileInfo(root.path("file")).isFile());
}
