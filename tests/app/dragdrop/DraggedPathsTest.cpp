/*
 * Checks the rules that turn a drag into a list of paths, without performing a drop. Text from a
 * file manager is decoded into paths, nested paths are folded into their folders, remote paths are
 * judged by their components, and a drag of the window's own is packed into mime data and read
 * back. Most checks are tables of input and expected result.
 */
#include "DraggedPaths.h"
#include "ShellWorld.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DraggedPaths, AUriListFromTheFileManagerDecodesEveryGoodEntryExactly) {
    // Of these lines five decode and seven are reported as left out; the comment and the empty
    // line count as neither. Line ends may be CRLF or a bare LF, and the host may be empty or
    // localhost.
    const QByteArray list = "# a comment line\r\n"
                            "file:///tmp/a%20b.txt\r\n"
                            "file:///tmp/hash%23tag\r\n"
                            "file:///tmp/%C3%A9t%C3%A9\r\n"
                            "\r\n"
                            "http://host.example/x\r\n"
                            "relative/path\r\n"
                            "file:relative\r\n"
                            "file:///tmp/line%0Afeed\r\n"
                            "file://otherhost/tmp/x\r\n"
                            "file:///tmp/raw#fragment\r\n"
                            "file:///tmp/bad%FFname\r\n"
                            "file://localhost/tmp/%E6%97%A5%E6%9C%AC\n"
                            "   file:///tmp/with%20blanks%20  \n";
    QStringList leftOut;
    // Blanks around an entry are trimmed before decoding, so the encoded %20 at the end of the
    // last one survives as part of the name.
    EXPECT_EQ(DraggedPaths::pathsFromUriList(list, &leftOut),
              QStringList({"/tmp/a b.txt", "/tmp/hash#tag", QString::fromUtf8("/tmp/\xC3\xA9t\xC3\xA9"),
                           QString::fromUtf8("/tmp/\xE6\x97\xA5\xE6\x9C\xAC"), "/tmp/with blanks "}));
    EXPECT_EQ(leftOut.size(), 7) << leftOut.join(" | ").toStdString();
    EXPECT_TRUE(leftOut.contains("/tmp/line\\nfeed")) << "the line feed is spelled out";
    for (const QString& entry : leftOut)
        EXPECT_FALSE(entry.contains('\n'));
}

TEST(DraggedPaths, NestedPathsAreReducedToTheFoldersHoldingThem) {
    // A path is nested only below a whole component: /a/bc and /a/b c begin with the letters of
    // /a/b yet stay. Duplicates and a trailing slash fold away, and the root takes in everything.
    const struct {
        QStringList given;
        QStringList kept;
    } cases[] = {
        {{"/a/b", "/a/b/c.txt"}, {"/a/b"}},
        {{"/a/b/c.txt", "/a/b/"}, {"/a/b"}},
        {{"/a/b", "/a/bc", "/a/b c", "/a/b"}, {"/a/b", "/a/bc", "/a/b c"}},
        {{"/x/y/z", "/", "/x"}, {"/"}},
        {{"/x/y/z", "/x"}, {"/x"}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(DraggedPaths::withoutNestedPaths(each.given), each.kept)
            << each.given.join(", ").toStdString();
}

TEST(DraggedPaths, TenThousandPathsInsideOneFolderReduceToTheFolder) {
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths << QString("/data/folder/sub%1/file%2").arg(i % 100).arg(i);
    // The folder comes after all its files, so the reduction cannot rely on meeting a parent
    // first.
    paths << "/data/folder"
          << "/data/other";
    EXPECT_EQ(DraggedPaths::withoutNestedPaths(paths), QStringList({"/data/folder", "/data/other"}));
}

TEST(DraggedPaths, ARemotePathThatCouldClimbOutOfTheRestoreFolderIsNotSafe) {
    // Dots matter only as a whole component, which is why ..hidden passes while /./a and /.. do
    // not.
    const struct {
        QString path;
        bool safe;
    } cases[] = {
        {"/Documents/a.txt", true},
        {"/Documents/..hidden", true},
        {"/Documents/../../etc", false},
        {"/./a", false},
        {"relative/a", false},
        {"/a\nb", false},
        {"/..", false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(DraggedPaths::isSafeRemotePath(each.path), each.safe) << each.path.toStdString();
}

TEST(DraggedPaths, TheWindowsOwnDragCarriesItsSideAndOnlyThisProcessReadsIt) {
    appCoreTestApp();
    const std::unique_ptr<QMimeData> data(
        DraggedPaths::mimeDataForNodes(DraggedPaths::Source::RemoteTree, {"/Docs/a", "/Docs/b c"}));
    const DraggedPaths::Drop drop = DraggedPaths::fromMimeData(*data);
    EXPECT_EQ(drop.source, DraggedPaths::Source::RemoteTree);
    EXPECT_EQ(drop.paths, QStringList({"/Docs/a", "/Docs/b c"}));
    EXPECT_EQ(DraggedPaths::sourceOf(*data), DraggedPaths::Source::RemoteTree);

    QMimeData foreign;
    QByteArray payload = data->data(DraggedPaths::kOutlineViewPboardType);
    // XOR with a nonzero value is sure to change the byte, so the payload differs from the one
    // this process made while its format name stays the same.
    payload[5] = char(payload[5] ^ 0x55);
    foreign.setData(DraggedPaths::kOutlineViewPboardType, payload);
    EXPECT_EQ(DraggedPaths::fromMimeData(foreign).source, DraggedPaths::Source::None)
        << "another process's payload";
    // The altered payload is still present; it must not hide the file list beside it.
    foreign.setData(DraggedPaths::kUriListType, "file:///tmp/x\r\n");
    EXPECT_EQ(DraggedPaths::sourceOf(foreign), DraggedPaths::Source::FileManager);
    EXPECT_EQ(DraggedPaths::fromMimeData(foreign).paths, QStringList({"/tmp/x"}));
}

} // namespace
