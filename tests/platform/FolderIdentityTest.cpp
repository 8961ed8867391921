/*
 * Checks that an identity taken of a folder tells later whether a path still leads to that same
 * folder. A table pairs a chosen path with a change made to the folders around it and with the
 * expected answer, and one loop runs the cases. A second test takes paths that name no folder, for
 * which there is no identity.
 */
#include "FolderIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A restore's target as the user chose it, and what happens to its path while files go in.
TEST(FolderIdentity, APathNamesItsFolderOnlyUntilTheFolderOrAFolderOnTheWayIsReplaced) {
    // The change returns whether it worked, so a rename or link that fails ends the test and is
    // not taken for a result.
    struct Case {
        const char* what;
        QString chosen;
        std::function<bool(const QString& root)> change;
        bool stillAt;
    };
    const std::vector<Case> cases{
        {"left as it was", "target", [](const QString&) { return true; }, true},
        {"a file added inside", "target",
         [](const QString& root) { return QFile(root + "/target/new.txt").open(QIODevice::WriteOnly); },
         true},
        {"renamed and a link to another folder put in its place", "target",
         [](const QString& root) {
             return QDir(root).rename("target", "moved") &&
                    QFile::link(root + "/elsewhere", root + "/target");
         },
         false},
        {"renamed and a link to the renamed folder put in its place", "target",
         [](const QString& root) {
             // Here the path still leads to the very same folder, through the link. The answer
             // must be false all the same, so comparing only the folder found at the end of the
             // path would not do.
             return QDir(root).rename("target", "moved") && QFile::link(root + "/moved", root + "/target");
         },
         false},
        {"removed", "target", [](const QString& root) { return QDir(root + "/target").removeRecursively(); },
         false},
        {"removed and made again", "target",
         [](const QString& root) {
             // The new folder has the same path, and a file system may even give it the inode
             // number just freed, yet it must count as another one.
             return QDir(root + "/target").removeRecursively() && QDir(root).mkdir("target");
         },
         false},
        {"a folder on the way replaced by a link elsewhere", "parent/inner",
         [](const QString& root) {
             // "elsewhere/inner" is made so that the path names a folder again after the swap;
             // only its identity differs.
             return QDir(root).rename("parent", "parent.old") && QDir(root + "/elsewhere").mkdir("inner") &&
                    QFile::link(root + "/elsewhere", root + "/parent");
         },
         false},
        {"chosen through a link, left as it was", "link to target", [](const QString&) { return true; },
         true},
        {"chosen through a link that is then pointed elsewhere", "link to target",
         [](const QString& root) {
             return QFile::remove(root + "/link to target") &&
                    QFile::link(root + "/elsewhere", root + "/link to target");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, as the changes rename and remove what the next one
        // needs.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"target", "elsewhere", "parent/inner"})
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
        ASSERT_TRUE(QFile::link(root.filePath("target"), root.filePath("link to target")));
        const QString chosen = root.filePath(c.chosen);
        const std::optional<FolderIdentity> identity = FolderIdentity::of(chosen);
        ASSERT_TRUE(identity.has_value());
        // The path must match before the change, or a false afterwards would prove nothing.
        ASSERT_TRUE(identity->isStillAt(chosen));
        ASSERT_TRUE(c.change(root.path()));
        EXPECT_EQ(identity->isStillAt(chosen), c.stillAt);
    }
}

TEST(FolderIdentity, APathThatNamesNoFolderHasNone) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile file(root.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "nowhere" is never made, so the link has no target.
    ASSERT_TRUE(QFile::link(root.filePath("nowhere"), root.filePath("dangling")));
    for (const QString& path :
         {root.filePath("a file"), root.filePath("missing"), root.filePath("dangling"), QString()})
        EXPECT_FALSE(FolderIdentity::of(path).has_value()) << path.toStdString();
}

} // namespace
