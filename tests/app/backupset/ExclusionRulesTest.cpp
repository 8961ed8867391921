/*
 * Checks which paths the exclusion rules take, and that the application and the daemon's run give
 * the same answer. Both sides start from one set of lists: ExclusionRules takes them as they are,
 * while setDaemonRules prepares them before handing them to RunExclusions. The rule tests ask
 * about plain path strings, whereas the tree test creates real items and walks them. The last test
 * goes through BackupSet, from a toggle to the size table, the rules and the preferences file.
 * Where home or mount paths are used, a TempRoot is made first, since the paths are worked out
 * when asked for.
 */
#include "ExclusionRules.h"
#include "BackupExclusions.h"
#include "BackupSet.h"
#include "Extention.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "QuietBackupSetServices.h"
#include "RunExclusions.h"
#include "TempRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString home(const QString& relative) {
    return HostPaths::homeFolder() + "/" + relative;
}

// An entry with true is a rule in force; one with false, such as "/opt" or "Off", is listed but
// takes nothing. The mount roots are read during the call, so a test makes its TempRoot before
// calling this. The hidden-items flag keeps its default, which the ".ssh/config" case relies on.
ExclusionRules::Lists fixtureLists() {
    ExclusionRules::Lists lists;
    lists.defaults = {{"/usr", true}, {"/opt", false}, {HostPaths::mapMacPath("/Volumes"), true}};
    lists.user = {{home("Docs"), true}, {home("Off"), false}};
    lists.partialNames = {{"Cache", ""}};
    lists.mountRoots = BackupExclusions::mountedVolumeRoots();
    return lists;
}

// The daemon's rules of a run from the same lists, as its file-list writer takes them.
void setDaemonRules(RunExclusions& rules, const ExclusionRules::Lists& lists) {
    // The filter works in place and the caller's lists are const, so it gets a copy.
    QVariantMap user = BackupExclusions::withoutTrailingSlashes(lists.user);
    Extention::filterUnselectedEntries(user);
    rules.setRules({BackupExclusions::defaultExclusionsForRun(lists.defaults), user, lists.partialNames,
                    lists.excludeHidden, lists.mountRoots});
}

// RunExclusions answers for user, hidden and default rules separately; a path is left out as soon
// as one of them takes it. This joined answer is the counterpart of isLeftOutOfRuns.
bool daemonLeavesOut(const RunExclusions& rules, const QString& path) {
    return rules.shouldExcludeUserFile(path) || rules.shouldExcludeHiddenFile(path) ||
           rules.shouldExcludeDefaultFile(path);
}

} // namespace

// Folders are matched by whole path components: a rule never takes a sibling whose name only
// begins with the folder's name.
TEST(ExclusionRules, EachRuleTakesWhatItNamesAndNothingBeside) {
    TempRoot root;
    const ExclusionRules rules(fixtureLists());
    const QString volumes = HostPaths::mapMacPath("/Volumes");
    struct Case {
        QString path;
        bool excluded;
    };
    // The mount place is itself a default exclusion, yet a path on a disk below it stays in. The
    // partial name "Cache" takes both "Library/Caches/x" and "mycache.db", so it matches inside a
    // name and without regard to case.
    const Case cases[] = {
        {volumes, true},
        {volumes + "/Disk/x", false},
        {"/usr/lib/x", true},
        {"/usr2/x", false},
        {"/opt/x", false},
        {home("Library/Caches/x"), true},
        {home("mycache.db"), true},
        {home("Docs"), true},
        {home("Docs/a.txt"), true},
        {home("Docs2/a.txt"), false},
        {home("Off/a.txt"), false},
        {home(".ssh/config"), true},
        {home("Documents/.DS_Store"), true},
        {home("Documents/report.txt"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.isLeftOutOfRuns(c.path), c.excluded) << c.path.toStdString();
    EXPECT_FALSE(rules.shouldExclude("/usr/lib/x")) << "the tree and the sizes ask only the user's rules";
}

TEST(ExclusionRules, HiddenItemsStayWhenTheUserKeepsThem) {
    TempRoot root;
    ExclusionRules::Lists lists;
    // The other lists stay empty, so the hidden rule alone could take this path.
    lists.excludeHidden = false;
    EXPECT_FALSE(ExclusionRules(lists).shouldExclude(home(".ssh/config")));
}

TEST(ExclusionRules, PatternsFollowTheShellsWildcards) {
    TempRoot root;
    struct Case {
        const char* partialName;
        const char* path;
        bool excluded;
    };
    // A bracket set matches one of its characters, so "[ab].txt" takes a.txt but not c.txt. A "["
    // that is never closed and a backslash stand for themselves, and "REPORT" finds Report.pdf
    // because case is ignored and part of the name is enough.
    const Case cases[] = {
        {"[ab].txt", "/h/a.txt", true},
        {"[ab].txt", "/h/c.txt", false},
        {"*", "/h/anything", true},
        {"**", "/h/anything", true},
        {"back\\slash", "/h/back\\slash", true},
        {"REPORT", "/h/Report.pdf", true},
        {"[", "/h/[x", true},
    };
    for (const Case& c : cases) {
        // New lists for each case keep an earlier pattern, "*" above all, from deciding a later
        // one.
        ExclusionRules::Lists lists;
        lists.partialNames = {{c.partialName, ""}};
        EXPECT_EQ(ExclusionRules(lists).shouldExcludeUserFile(c.path), c.excluded)
            << c.partialName << " " << c.path;
    }
}

// Looks at the list entries alone and asks about no path, hence no TempRoot. In the user's list a
// "/" counts only while its value is true, and a folder such as "/home" is not everything.
TEST(ExclusionRules, EverythingIsExcludedByAStarOrTheRoot) {
    struct Case {
        QVariantMap partialNames;
        QVariantMap user;
        bool everything;
    };
    const Case cases[] = {
        {{{"*", ""}}, {}, true},
        {{{"*.*", ""}}, {}, true},
        {{{"/", ""}}, {}, true},
        {{}, {{"/", true}}, true},
        {{}, {{"*", true}}, true},
        {{}, {{"/", false}}, false},
        {{{"Cache", ""}}, {{"/home", true}}, false},
    };
    for (const Case& c : cases) {
        ExclusionRules::Lists lists;
        lists.partialNames = c.partialNames;
        lists.user = c.user;
        EXPECT_EQ(ExclusionRules(lists).hasRootStarInExcludeList(), c.everything);
    }
}

// The second argument holds the roots still selected. Music goes on while it is among them and
// stops when only Music2 is, as a longer name is no match. Docs stops although it is selected,
// because the fixture's user list excludes it.
TEST(ExclusionRules, ASizeWalkStopsForARootNoLongerSelectedOrNowExcluded) {
    TempRoot root;
    const ExclusionRules rules(fixtureLists());
    EXPECT_FALSE(rules.shouldBreakSizeCalculationFor(home("Music"), {home("Music")}));
    EXPECT_TRUE(rules.shouldBreakSizeCalculationFor(home("Music"), {home("Music2")}));
    EXPECT_TRUE(rules.shouldBreakSizeCalculationFor(home("Docs"), {home("Docs")}));
}

// For every item of a tree, the application leaves out exactly what the daemon's run leaves out.
TEST(ExclusionRules, TheApplicationAndTheDaemonAgreeOnEveryPathOfATree) {
    TempRoot root;
    const QString volumes = HostPaths::mapMacPath("/Volumes");
    // The folders come first, since opening a file for writing does not create its parents.
    for (const QString& folder : {home("Docs/sub"), home("Docs2"), home("Off"), home(".config/app"),
                                  home("Library/Caches"), home("Music"), volumes + "/Disk/Docs"})
        QDir().mkpath(folder);
    for (const QString& file : {home("Docs/sub/a.txt"), home("Docs2/b.txt"), home("Off/c"),
                                home(".config/app/d"), home("Library/Caches/e"), home("Music/mycache.db"),
                                home("Music/song.ogg"), volumes + "/Disk/Docs/f"})
        QFile(file).open(QIODevice::WriteOnly);
    ExclusionRules::Lists lists = fixtureLists();
    // The trailing slash is left in the application's lists, while setDaemonRules strips it for
    // the daemon. The two agree on this folder only if ExclusionRules copes with the slash itself.
    lists.user.insert(volumes + "/Disk/Docs/", true);
    const ExclusionRules application(lists);
    RunExclusions daemon;
    setDaemonRules(daemon, lists);
    int checked = 0;
    // Without the Hidden flag the walk would pass over ".config", and the hidden rule would never
    // be compared.
    QDirIterator walk(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        EXPECT_EQ(application.isLeftOutOfRuns(path), daemonLeavesOut(daemon, path)) << path.toStdString();
        ++checked;
    }
    // Guards against a walk that finds little and so agrees trivially. The 7 folders, 4 parents
    // such as Docs and Library, and 8 files make 19; the folders holding them bring the count
    // above 20.
    EXPECT_GT(checked, 20);
}

TEST(ExclusionRules, TogglingAnExclusionStoresItAndZeroesOnlyAnExcludedSize) {
    TempRoot root;
    ShellFlags flags;
    QuietBackupSetServices services;
    BackupSet set(services, flags);
    BackupSetPaths paths;
    paths.preferencesFile = root.path("prefs/application.plist");
    // Another account's section is in the file beforehand, to show that storing alice's exclusion
    // leaves bob's entry as it was.
    ASSERT_TRUE(PropertyList::write(paths.preferencesFile, QVariantMap{{"bob", QVariantMap{{"x", 1}}}}));
    set.setAccount(paths, "alice", "alice");
    // A size other than 0 must be there first, so that the 0 read below comes from the exclusion.
    set.setSize(home("Music"), 4096);

    ASSERT_EQ(set.excludeSelected(home("Music"), true), LockAttempt::Done);
    EXPECT_EQ(set.backupsetTableDict().value(home("Music")).toULongLong(), 0u);
    EXPECT_TRUE(set.exclusions().shouldExclude(home("Music/song.ogg")));
    const QVariantMap stored = PropertyList::readDictionary(paths.preferencesFile);
    EXPECT_EQ(stored.value("alice").toMap().value("User specified Exclusion"),
              QVariant(QVariantMap{{home("Music"), true}}));
    EXPECT_EQ(stored.value("bob"), QVariant(QVariantMap{{"x", 1}}));

    // The size is set anew while the folder is still excluded; lifting the exclusion must then
    // leave 8192 alone, as only switching it on zeroes.
    set.setSize(home("Music"), 8192);
    ASSERT_EQ(set.excludeSelected(home("Music"), false), LockAttempt::Done);
    EXPECT_EQ(set.backupsetTableDict().value(home("Music")).toULongLong(), 8192u);
    EXPECT_FALSE(set.exclusions().shouldExclude(home("Music/song.ogg")));
    // Lifting an exclusion keeps its entry with the value false instead of removing it.
    EXPECT_EQ(set.exclusions().localviewExcludeList(), (QVariantMap{{home("Music"), false}}));
}
