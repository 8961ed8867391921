/*
 * Asks for new files in a temporary folder and checks the name, content and mode of what appears
 * on disk. The returned pointer owns the open file, and the last argument brings back the path
 * that was chosen. Names already taken, by a file or by a link, push the number up; an unusable
 * folder or name yields a null pointer.
 */
#include "NewFileHandleForWritingFile.h"
#include "TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat describes a link itself, not its target. A path that can't be examined gives 0, which
// fails the comparison with 0600.
mode_t modeOf(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(NewFileHandleForWritingFile, EachNameThatExistsGetsTheNextNumberAndTheFileIsTheUsersAlone) {
    TempRoot root;
    const QStringList expected{root.path("report.txt"), root.path("report-1.txt"), root.path("report-2.txt")};
    for (const QString& name : expected) {
        QString path;
        // The handle closes at the end of each pass but the file stays, so the next call finds
        // that name taken.
        const std::unique_ptr<QFile> file = NewFileHandleForWritingFile(root.path(), "report", "txt", &path);
        ASSERT_TRUE(file);
        EXPECT_EQ(path, name);
        EXPECT_EQ(file->write("data"), 4);
        EXPECT_EQ(modeOf(path), mode_t(0600)) << path.toStdString();
    }
    QFile first(expected.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "data") << "an existing file is never opened again";
}

TEST(NewFileHandleForWritingFile, ALinkOfTheNameIsNeverFollowed) {
    TempRoot root;
    const QString target = root.path("target");
    // The link dangles: a check that followed it would call a.log free, and creating the file
    // through it would make the target.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root.path("a.log")).constData()),
        0);
    QString path;
    const std::unique_ptr<QFile> file = NewFileHandleForWritingFile(root.path(), "a", "log", &path);
    ASSERT_TRUE(file);
    EXPECT_EQ(path, root.path("a-1.log"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(NewFileHandleForWritingFile, ANameThatWouldLeaveTheFolderOrAMissingFolderGivesNothing) {
    TempRoot root;
    const struct {
        QString folder;
        QString base;
        QString extension;
    } cases[] = {
        {root.path(), "../escape", "txt"},
        {root.path(), "name", "txt/../../x"},
        {root.path("missing"), "name", "txt"},
        {QString(), "name", "txt"},
    };
    for (const auto& each : cases) {
        // Filled beforehand, so the check below proves that a failed call clears it.
        QString path = "stale";
        EXPECT_FALSE(NewFileHandleForWritingFile(each.folder, each.base, each.extension, &path))
            << each.base.toStdString();
        EXPECT_TRUE(path.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(root.path("../escape.txt")));
}

} // namespace
