// The path filter kit and the watcher's filtering: the folder test with its component boundary,
// the type tree, the wildcard patterns, and how the watcher turns reader events into the events
// continuous protection hears of.
#include "BasicRegex.h"
#include "DataFilter.h"
#include "FSData.h"
#include "FSWatcher.h"
#include "FSWatcherDelegate.h"
#include "FileRef.h"
#include "FileTypeNode.h"
#include "FolderCompare.h"
#include "FolderPath.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// FileRef gets the bytes as a pointer and a byte length, and the QByteArray stays alive until the
// call returns, so the pointer holds for the whole question. The tests read 1 as a wanted path and
// -1 as one left out.
int ask(DataFilter& filter, const QByteArray& path) {
    return filter.FileChangeEvent(FileRef(path.constData(), int(path.size())), 0);
}

// A path is in the watched folder when it equals the folder's text or goes on with a slash after
// it. "/Users/a/Docs2/x" shares all 13 bytes of "/Users/a/Docs", but the next byte is "2", so the
// answer is -1. The excluded name wins over the folder: .DS_Store lies inside Docs and is still
// left out.
TEST(PathFilter, AWatchedFolderHoldsItsOwnTreeOnlyAndExcludedTypesAreLeftOut) {
    DataFilter filter;
    filter.SetFolderWatchList({"/Users/a/Docs"});
    filter.SetExcludeFiles({".DS_Store"});
    const struct {
        const char* path;
        int answer;
    } cases[] = {
        {"/Users/a/Docs/x.txt", 1},
        {"/Users/a/Docs", 1},
        {"/Users/a/Docs/deeper/y", 1},
        {"/Users/a/Docs/.DS_Store", -1},
        {"/Users/a/Documents/x", -1},
        // The folder is a folder, not a prefix of text.
        {"/Users/a/Docs2/x", -1},
        {"/Users/a/Doc", -1},
        {"/Users/a", -1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ask(filter, test.path), test.answer) << test.path;
}

// Compare gives 0 and writes the index of the matching folder to its second argument, or gives -1
// when no folder holds the path. The lookups go to index 2 first and to index 1 after it, so a
// search that begins at the last hit has to come round to the earlier entries as well. "/b/" is
// stored with a trailing slash and must still match "/b/x".
TEST(PathFilter, FolderListsFindTheFolderOfAPathAndStartFromTheLastHit) {
    FolderPath list;
    list.SetFolders({"/a", "/b/", "/c/d"});
    const QByteArray inC = "/c/d/e";
    int found = -1;
    EXPECT_EQ(list.Compare(FileRef(inC.constData(), int(inC.size())), &found), 0);
    EXPECT_EQ(found, 2);
    const QByteArray inB = "/b/x";
    EXPECT_EQ(list.Compare(FileRef(inB.constData(), int(inB.size())), &found), 0);
    EXPECT_EQ(found, 1);
    // "/ab" starts with the bytes of "/a" but does not continue with a slash, so no entry may
    // claim it.
    const QByteArray neither = "/ab";
    EXPECT_EQ(list.Compare(FileRef(neither.constData(), int(neither.size())), &found), -1);
    // A watched root holds everything; so does an empty folder text.
    EXPECT_EQ(FolderPath::CompareFolder("/", FileRef("/x/y", 4)), 0);
    EXPECT_EQ(FolderPath::CompareFolder("", FileRef("/x", 2)), 0);
    // Bytes beyond ASCII compare as bytes.
    const QByteArray accented = QString("/Users/ä/Döcs").toUtf8();
    const QByteArray inside = accented + "/f";
    EXPECT_EQ(FolderPath::CompareFolder(accented, FileRef(inside.constData(), int(inside.size()))), 0);
    // In UTF-8 "ö" is C3 B6 and "ó" is C3 B3, so the two folder names part only at the second byte
    // of that letter. A comparison that stopped at the first byte, or that folded accents, would
    // wrongly give 0.
    const QByteArray other = QString("/Users/ä/Dócs/f").toUtf8();
    EXPECT_EQ(FolderPath::CompareFolder(accented, FileRef(other.constData(), int(other.size()))), -1);
}

// The endings are handed over unsorted. The middle one in sorted order, ".b", has to become the
// root with ".a" on its left and ".c" on its right, and a child points back to its parent.
TEST(PathFilter, TypeTreeIsBalancedAndHoldsOnlyWholeEndings) {
    const std::unique_ptr<Node> tree = FileTypeNode::CreateTree({".b", ".a", ".c"});
    // ASSERT and not EXPECT: the lines below go through both children and would follow a null
    // pointer if one were absent.
    ASSERT_TRUE(tree && tree->LChild() && tree->RChild());
    EXPECT_EQ(tree->Data(), ".b");
    EXPECT_EQ(tree->LChild()->Data(), ".a");
    EXPECT_EQ(tree->RChild()->Data(), ".c");
    EXPECT_EQ(tree->LChild()->Parent(), tree.get());

    DataFilter filter;
    // No folder list is set here, so the ending alone decides. It has to match whole and in its
    // exact case: ".txt2", ".tx" and ".TXT" all fail against ".txt". In "/d.txt/Makefile" the dot
    // belongs to the folder and the file itself has no ending.
    filter.SetIncludeFileTypes({".txt", ".jpg", ".pdf", ".Ärger"});
    const struct {
        const char* path;
        int answer;
    } cases[] = {
        {"/d/report.txt", 1},   {"/d/photo.jpg", 1},  {"/d/a.pdf", 1},       {"/d/x.Ärger", 1},
        {"/d/report.txt2", -1}, {"/d/report.tx", -1}, {"/d/Makefile", -1},   {"/d.txt/Makefile", -1},
        {"/d/archive.tar", -1}, {"/d/TXT", -1},       {"/d/report.TXT", -1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ask(filter, QByteArray(test.path)), test.answer) << test.path;
}

// A pattern has to cover the text from its first byte to its last, which is why "ABCZX" fails
// "A.*Z". The wildcard may take nothing, as in "AZ", and may not settle for the first fit: in
// "AZBZ" it has to run past the first Z to the one that ends the text. After a backslash the next
// character stands for itself.
TEST(PathFilter, WildcardPatternsMatchTheWholeRest) {
    const struct {
        const char* pattern;
        const char* text;
        bool caseInsensitive;
        bool matches;
    } cases[] = {
        {"A.*Z", "ABCZ", false, true},         {"A.*Z", "AZ", false, true},
        {"A.*Z", "ABCZX", false, false},       {"A.*Z", "abcz", false, false},
        {"A.*Z", "abcz", true, true},          {"A.*Z", "AZBZ", false, true},
        {"~\\$.*", "~$doc", false, true},      {"a\\.b", "a.b", false, true},
        {"a\\.b", "axb", false, false},        {".*.tmp", "file.tmp", false, true},
        {".*.tmp", "file.tmpx", false, false}, {".*", "", false, true},
        {"a.*.*b", "aXYb", false, true},       {"a.b", "a.b", false, true},
    };
    for (const auto& test : cases) {
        // To match without regard to case, the pattern is handed over already in upper case.
        BasicRegex pattern(test.caseInsensitive ? QByteArray(test.pattern).toUpper()
                                                : QByteArray(test.pattern));
        // The argument is the table's flag turned round: false goes with a match that ignores case
        // and true with an exact one, whatever the method's name suggests.
        pattern.SetCaseInsensitiveL(!test.caseInsensitive);
        const QByteArray text(test.text);
        EXPECT_EQ(pattern.matchesFileRef(FileRef(text.constData(), int(text.size()))), test.matches)
            << test.pattern << " / " << test.text;
    }
    // Each pattern keeps its own case rule.
    QList<BasicRegex> both =
        DataFilter::ExcludePathBasic({"x.*"}, true) + DataFilter::ExcludePathBasic({"Y.*"}, false);
    // In ExcludePathBasic true asks for a match that ignores case and false for an exact one. "ya"
    // could match "Y.*" only if the first list's rule spread to the second pattern.
    EXPECT_TRUE(BasicRegex::MatchList(both, FileRef("xa", 2), 0));
    EXPECT_FALSE(BasicRegex::MatchList(both, FileRef("ya", 2), 0));
}

// Without any list the answer is -1, so a filter that was never set up wants nothing. Once lists
// are set, a path has to lie in a watched folder and get past each of the exclusions.
TEST(PathFilter, ListsApplyInOrderAndNoListWantsNothing) {
    DataFilter none;
    EXPECT_EQ(ask(none, "/anything"), -1);

    DataFilter filter;
    filter.SetFolderWatchList({"/w"});
    // This list respects the component boundary, as the watch list does: "/w/cache" itself and
    // "/w/cache/x" go, while "/w/cached/x" stays.
    filter.SetExcludeAbsPathList({"/w/cache"});
    // File name patterns see just the last component, and from its start: "/w/d/~lock" is left out
    // at any depth, but "/w/d/a~lock" stays because its name begins with "a".
    filter.SetExcludeFileNamePattern({"~.*", ".*.swp"});
    // The folder pattern is held against the path from its beginning and knows no component
    // boundary. "/w/builder" therefore goes along with "/w/build/o.o", while "/w/src/build/o.o"
    // stays.
    filter.SetExcludeFolderPattern({"/w/build.*"});
    const struct {
        const char* path;
        int answer;
    } cases[] = {
        {"/w/a.txt", 1},      {"/w/cache/x", -1}, {"/w/cache", -1},        {"/w/cached/x", 1},
        {"/w/~lock", -1},     {"/w/d/~lock", -1}, {"/w/d/a~lock", 1},      {"/w/f.swp", -1},
        {"/w/build/o.o", -1}, {"/w/builder", -1}, {"/w/src/build/o.o", 1}, {"/v/a.txt", -1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ask(filter, test.path), test.answer) << test.path;
    // An empty list takes the test away again.
    filter.SetExcludeAbsPathList({});
    EXPECT_EQ(ask(filter, "/w/cache/x"), 1);
    // The result is the index of the dot that starts the ending, 4 in "/a/b.txt". A dot in a
    // folder's name does not count, so "/a.d/b" gives -1.
    EXPECT_EQ(FileRef::LocateFileType("/a/b.txt", 8), 4);
    EXPECT_EQ(FileRef::LocateFileType("/a.d/b", 6), -1);
}

// For events, 0 means that the type and both paths agree. A different type alone, or a different
// second path alone, is enough for -1, and the watcher tests below count on this to check a whole
// event with one call.
TEST(PathFilter, EventsCompareByPathsAndType) {
    EXPECT_EQ(FolderCompare::FolderCompare("", ""), 0);
    EXPECT_EQ(FolderCompare::FolderCompare("/a/b", "/a/b"), 0);
    EXPECT_EQ(FolderCompare::FolderCompare("/a/b", "/a/c"), -1);
    EXPECT_EQ(FolderCompare::FolderCompare("/a/b", "/a/bb"), -1);
    const FSData rename(FSData::Renamed, "/a", "/b");
    EXPECT_EQ(rename.CompareFS(FSData(FSData::Renamed, "/a", "/b")), 0);
    EXPECT_EQ(rename.CompareFS(FSData(FSData::RenamedIn, "/a", "/b")), -1);
    EXPECT_EQ(rename.CompareFS(FSData(FSData::Renamed, "/a", "/c")), -1);
    EXPECT_EQ(rename.ComparePath2("/b"), 0);
}

// Keeps copies of what the watcher hands on, in the order it came, so that a test can look at it
// after the call. The flag that comes with a notice is dropped.
class Collector : public FSWatcherDelegate {
public:
    void eventOccured(const FSData& data) override { events.append(data); }
    void watcherNotice(const QString& text, bool) override { notices.append(text); }
    QList<FSData> events;
    QStringList notices;
};

using Event = FileSystemEvents::Event;

// A rename is judged at both ends. With both in the watched folder it stays Renamed, with the
// target alone it becomes RenamedIn, with the source alone RenamedOut, and with neither it
// vanishes. An empty path counts as an end outside. The last two rows carry the bare types 2 and
// 8, from which nothing may come although their path is watched.
TEST(PathFilter, TheWatcherPassesWantedEventsWithTheKindsOfRenamesAcrossTheEdge) {
    FSWatcher watcher;
    Collector delegate;
    watcher.setDelegate(&delegate);
    watcher.addPaths({"/w"});
    watcher.SetExcludeFiles({".DS_Store"});
    const struct {
        Event event;
        int type; // -1: nothing comes of it
        const char* path1;
        const char* path2;
    } cases[] = {
        {{FileSystemEvents::Created, "/w/a", {}}, FSData::Created, "/w/a", ""},
        {{FileSystemEvents::Modified, "/w/a", {}}, FSData::Modified, "/w/a", ""},
        {{FileSystemEvents::Deleted, "/w/a", {}}, FSData::Deleted, "/w/a", ""},
        {{FileSystemEvents::FolderCreated, "/w/d", {}}, FSData::FolderCreated, "/w/d", ""},
        {{FileSystemEvents::Created, "/w2/a", {}}, -1, "", ""},
        {{FileSystemEvents::Created, "/w/.DS_Store", {}}, -1, "", ""},
        {{FileSystemEvents::Renamed, "/w/a", "/w/b"}, FSData::Renamed, "/w/a", "/w/b"},
        {{FileSystemEvents::Renamed, "/o/a", "/w/b"}, FSData::RenamedIn, "/o/a", "/w/b"},
        {{FileSystemEvents::Renamed, {}, "/w/b"}, FSData::RenamedIn, "", "/w/b"},
        {{FileSystemEvents::Renamed, "/w/a", "/o/b"}, FSData::RenamedOut, "/w/a", "/o/b"},
        {{FileSystemEvents::Renamed, "/w/a", {}}, FSData::RenamedOut, "/w/a", ""},
        {{FileSystemEvents::Renamed, "/o/a", "/o/b"}, -1, "", ""},
        {{2, "/w/a", {}}, -1, "", ""},
        {{8, "/w/a", {}}, -1, "", ""},
    };
    for (const auto& test : cases) {
        // One collector serves all rows, so it is emptied first; otherwise the size check would
        // count the events of earlier rows.
        delegate.events.clear();
        // The event goes straight in, with no monitoring started, and the delegate has been called
        // by the time this returns, so there is nothing to wait for.
        watcher.handleFSData(test.event);
        if (test.type < 0) {
            EXPECT_TRUE(delegate.events.isEmpty()) << test.event.path1.constData();
            continue;
        }
        // A row with no event ends the test here, before events[0] is touched.
        ASSERT_EQ(delegate.events.size(), 1) << test.event.path1.constData();
        EXPECT_EQ(delegate.events[0].CompareFS(FSData(test.type, test.path1, test.path2)), 0)
            << test.event.path1.constData() << " -> " << test.event.path2.constData();
    }
}

// A path has to be valid UTF-8 and free of line ends to be handed on. Each of the three events has
// one bad path and so makes one notice, but only the rename still has a usable half, which leaves
// a single event.
TEST(PathFilter, NamesThatCannotTravelAsTextAreLeftOutAndSaid) {
    FSWatcher watcher;
    Collector delegate;
    watcher.setDelegate(&delegate);
    watcher.addPaths({"/w"});
    watcher.handleFSData({FileSystemEvents::Created, "/w/bad\xff name", {}});
    watcher.handleFSData({FileSystemEvents::Created, "/w/two\nlines", {}});
    watcher.handleFSData({FileSystemEvents::Renamed, "/w/ok", "/w/bad\xfe"});
    EXPECT_EQ(delegate.events.size(), 1);
    ASSERT_EQ(delegate.notices.size(), 3);
    EXPECT_TRUE(delegate.notices[0].contains("not UTF-8")) << delegate.notices[0].toStdString();
    // The notice shows the path percent-encoded, the byte FF as %FF and the blank as %20, so the
    // notice itself remains readable text.
    EXPECT_TRUE(delegate.notices[0].contains("/w/bad%FF%20name")) << delegate.notices[0].toStdString();
    EXPECT_TRUE(delegate.notices[1].contains("line end"));
    // The half of the rename that is text still counts: the source left the watched paths.
    EXPECT_EQ(delegate.events[0].Type(), FSData::RenamedOut);
    // A stopped watcher hands nothing on.
    watcher.stopMonitoring();
    watcher.handleFSData({FileSystemEvents::Created, "/w/a", {}});
    EXPECT_EQ(delegate.events.size(), 1);
    EXPECT_FALSE(watcher.isRunning());
}

} // namespace
