/*
 * Runs the backup set model against a small real folder tree and checks two results: the list of
 * selected paths and the check list of marks, "1" for ticked, "0" for unticked and "-1" for mixed.
 * Most edits are rows of a table: one parameterized test loads a set with its marks, applies the
 * edit and compares the outcome. The separate tests cover what needs several steps, such as
 * expanding folders in turn or loading a saved list again. Rows exist only below a chosen place
 * and in expanded folders, so a place is selected and its folders expanded before a row is
 * clicked.
 */
#include "BackupSetModel.h"
#include "BackupSetDisk.h"
#include "SimpleNodeData.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Searches depth first from the given node and sees only the children already loaded. Null
// therefore means that the path is not listed or that a folder above it was not expanded.
TreeNode* row(TreeNode* from, const QString& path) {
    if (from->nodePath() == path)
        return from;
    for (const TreeNode::Ptr& child : from->children()) {
        if (TreeNode* found = row(child.get(), path))
            return found;
    }
    return nullptr;
}

// One edit with the state before and after it. Paths are relative to the disk, except "/", which
// stands for the real root. Only the marks named in `expectedMarks` are compared, so an empty map
// checks none.
struct SetCase {
    const char* name;
    QStringList set;
    QVariantMap marks;
    std::function<void(BackupSetModel&, const Disk&)> edit;
    QStringList expectedSet;
    QVariantMap expectedMarks;
};

// Googletest finds this by argument lookup and prints the case's name in place of the object's raw
// bytes; it must stay in the namespace of SetCase.
void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name;
}

// The marks by path relative to the disk.
QVariantMap marks(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QVariantMap map;
    for (const auto& [path, state] : entries)
        map.insert(path, QString::fromLatin1(state));
    return map;
}

QVariantMap onDisk(const Disk& disk, const QVariantMap& relative) {
    QVariantMap absolute;
    for (auto entry = relative.cbegin(); entry != relative.cend(); ++entry)
        absolute.insert(disk.path(entry.key()), entry.value());
    return absolute;
}

// Selects the place, expands the folders in the given order and clicks one row. A parent must come
// before its child in `expanded`, as the child's row appears only with the parent's expansion. A
// failed ASSERT leaves only this helper; the test goes on to its comparisons.
void clickRow(BackupSetModel& model, const Disk& disk, const QString& place, const QStringList& expanded,
              const QString& clicked, int value) {
    model.selectPlace(disk.path(place));
    for (const QString& folder : expanded)
        ASSERT_TRUE(model.expand(row(model.root(), disk.path(folder)))) << folder.toStdString();
    TreeNode* node = row(model.root(), disk.path(clicked));
    ASSERT_NE(node, nullptr) << clicked.toStdString();
    model.click(node, value);
}

// The rules show best in pairs. In "a", which holds b, bc and e, ticking e completes the folder
// and the set shrinks to "a". In "f", ticking x, y and z leaves .hidden out, so the three files
// stay listed and "f" is mixed. Paths are compared by whole components: adding "a/b" absorbs
// "a/b/c" but leaves "a/bc" alone, although the letters match.
const SetCase kSetCases[] = {
    {"AddingAFolderTakesWhatLiesInsideItButNotItsNamesakes",
     {"a/b/c", "a/bc", "a/bc/d"},
     {},
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "a", {}, "a/b", 1); },
     {"a/b", "a/bc", "a/bc/d"},
     marks({{"a/b", "1"}})},
    {"UncheckingOneFileOfAFolderInTheSetKeepsItsSiblingsAndLeavesTheFolderMixed",
     {"f"},
     {},
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "", {"f"}, "f/x", 0); },
     {"f/y", "f/z"},
     marks({{"f", "-1"}, {"f/x", "0"}, {"f/y", "1"}, {"f/z", "1"}})},
    {"CheckingTheLastUncheckedSiblingPutsTheParentInTheirPlace",
     {"a/b", "a/bc"},
     marks({{"a", "-1"}, {"a/b", "1"}, {"a/bc", "1"}}),
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "", {"a"}, "a/e", 1); },
     {"a"},
     marks({{"a", "1"}, {"a/e", "1"}})},
    // The hidden file is not shown, so ticking every row shown is not ticking the folder.
    {"CheckingEveryShownRowOfAFolderWithAHiddenEntryLeavesTheFolderMixed",
     {"f/x", "f/y"},
     marks({{"f", "-1"}, {"f/x", "1"}, {"f/y", "1"}}),
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "", {"f"}, "f/z", 1); },
     {"f/x", "f/y", "f/z"},
     marks({{"f", "-1"}, {"f/x", "1"}, {"f/y", "1"}, {"f/z", "1"}})},
    {"AClickOnAMixedBoxChecksTheRowAndEverythingBelowIt",
     {"f/x"},
     marks({{"f", "-1"}, {"f/x", "1"}}),
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "", {"f"}, "f", -1); },
     {"f"},
     marks({{"f", "1"}, {"f/x", "1"}, {"f/y", "1"}, {"f/z", "1"}})},
    {"UncheckingAFolderInTheSetTakesItAndItsRowsOut",
     {"f", "a/e"},
     {},
     [](BackupSetModel& model, const Disk& disk) { clickRow(model, disk, "", {"f"}, "f", 0); },
     {"a/e"},
     marks({{"f", "0"}, {"f/x", "0"}, {"f/y", "0"}})},
    {"TheBootVolumeInTheSetIsTheOnlyEntryOutsideTheVolumes",
     {"/", "a/e", "media/v/x"},
     {},
     [](BackupSetModel& model, const Disk& disk) {
         // "/" already covers "a/b" and "a/e", so neither is listed beside it. "media/v/x" stays
         // because it lies under the volumes folder given to the model's constructor.
         model.selectPlace(disk.path("a"));
         model.addFilesToBackupset(row(model.root(), disk.path("a/b")));
     },
     {"/", "media/v/x"},
     {}},
    {"RemovingASideBarPlaceUnticksItsChildrenAndGrandchildren",
     {"a", "f"},
     marks({{"a", "1"}, {"a/b", "1"}, {"a/b/c", "1"}, {"a/bc/d", "1"}}),
     [](BackupSetModel& model, const Disk& disk) {
         // No place is selected here, so the marks must change without any rows being shown.
         // "a/bc" and "a/e" had no mark before and still end as "0".
         model.deleteRows({disk.path("a")}, disk.paths({"a", "f"}));
     },
     {"f"},
     marks({{"a", "0"}, {"a/b", "0"}, {"a/b/c", "0"}, {"a/bc", "0"}, {"a/bc/d", "0"}, {"a/e", "0"}})},
    {"HiddenEntriesAreNeitherListedNorAdded",
     {"f"},
     {},
     [](BackupSetModel& model, const Disk& disk) {
         clickRow(model, disk, "", {"f"}, "f/x", 0);
         // clickRow() has just expanded "f", so a null here means that the entry is hidden and not
         // merely unloaded.
         EXPECT_EQ(row(model.root(), disk.path("f/.hidden")), nullptr);
     },
     {"f/y", "f/z"},
     {}},
    {"TurningHiddenFilesOffTakesTheHiddenEntriesOut",
     {"f/.hidden", "f/y"},
     {},
     [](BackupSetModel& model, const Disk&) { model.resetBackupSet(); },
     {"f/y"},
     {}},
};

class BackupSetModelRules : public ::testing::TestWithParam<SetCase> {};

TEST_P(BackupSetModelRules, SetAndCheckList) {
    const SetCase& c = GetParam();
    Disk disk;
    BackupSetModel model(LocalTreeRules(false, QString(), {}), {disk.path("media")});
    // The set and its marks are loaded first, since each edit starts from them; both need absolute
    // paths.
    model.load(disk.paths(c.set), onDisk(disk, c.marks));
    c.edit(model, disk);
    const QStringList set = model.selectedFilePaths();
    const QStringList expectedSet = disk.paths(c.expectedSet);
    // Compared as sets, so neither the order nor a repeated path matters here.
    EXPECT_EQ(QSet<QString>(set.cbegin(), set.cend()),
              QSet<QString>(expectedSet.cbegin(), expectedSet.cend()))
        << set.join(' ').toStdString();
    const QVariantMap expected = onDisk(disk, c.expectedMarks);
    for (auto mark = expected.cbegin(); mark != expected.cend(); ++mark)
        EXPECT_EQ(model.checkListValue(mark.key()), mark.value().toString()) << mark.key().toStdString();
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Edits, BackupSetModelRules, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BackupSetModel, RemovingEveryRowEmptiesTheSetAndTheCheckList) {
    Disk disk;
    BackupSetModel model(LocalTreeRules(false, QString(), {}), {disk.path("media")});
    model.load(disk.paths({"a", "f/x"}), onDisk(disk, marks({{"a", "1"}, {"f", "-1"}, {"f/x", "1"}})));
    model.selectPlace(disk.path());
    model.deleteRows(disk.paths({"f/x", "a"}), {});
    EXPECT_TRUE(model.selectedFilePaths().isEmpty());
    // The mixed mark of "f" must go too, although "f" itself was not among the removed rows.
    EXPECT_TRUE(model.checkList().isEmpty());
    EXPECT_TRUE(model.isModified());
}

TEST(BackupSetModel, ExpandingATickedFolderTicksItsRowsAndAnUntickedOneShowsWhatTheListRemembers) {
    Disk disk;
    BackupSetModel model(LocalTreeRules(false, QString(), {}), {disk.path("media")});
    // The marks and the set disagree on purpose: "f/y" is marked but not in the set, so its tick
    // below can come only from the check list.
    model.load(disk.paths({"a/b"}), onDisk(disk, marks({{"f/y", "1"}, {"f", "-1"}})));
    model.selectPlace(disk.path());
    TreeNode* a = row(model.root(), disk.path("a"));
    ASSERT_TRUE(model.expand(a));
    model.click(row(model.root(), disk.path("a/b")), 1);
    ASSERT_TRUE(model.expand(row(model.root(), disk.path("a/b"))));
    EXPECT_EQ(model.stateOf(row(model.root(), disk.path("a/b/c"))), BackupSetModel::kChecked);
    ASSERT_TRUE(model.expand(row(model.root(), disk.path("f"))));
    EXPECT_EQ(model.stateOf(row(model.root(), disk.path("f/y"))), BackupSetModel::kChecked);
    EXPECT_EQ(model.stateOf(row(model.root(), disk.path("f/x"))), BackupSetModel::kUnchecked);
    // Only "a/b" of the three entries in "a" is ticked, which makes the folder mixed.
    EXPECT_EQ(model.stateOf(a), BackupSetModel::kMixed);
}

TEST(BackupSetModel, OnlyTickingATimeMachineFolderAsksForTheNotice) {
    Disk disk;
    QDir().mkpath(disk.path("media/v/Backups.backupdb/host"));
    BackupSetModel model(LocalTreeRules(false, QString(), {}), {disk.path("media")});
    model.load({}, {});
    model.selectPlace(disk.path("media/v/Backups.backupdb"));
    TreeNode* host = row(model.root(), disk.path("media/v/Backups.backupdb/host"));
    ASSERT_NE(host, nullptr);
    // click() returns whether the notice is due: true for ticking this folder, false for unticking
    // it or for ticking an ordinary one.
    EXPECT_TRUE(model.click(host, 1));
    EXPECT_FALSE(model.click(host, 0));
    model.selectPlace(disk.path());
    EXPECT_FALSE(model.click(row(model.root(), disk.path("f")), 1));
}

// A folder's tick or untick is kept once for the folder, and a load of that list gives its rows
// their states again.
TEST(BackupSetModel, ADecidedFolderIsOneMarkAndItsRowsComeBackFromIt) {
    struct Case {
        int value;
        int rowState;
    };
    for (const Case c : {Case{BackupSetModel::kChecked, BackupSetModel::kChecked},
                         Case{BackupSetModel::kUnchecked, BackupSetModel::kUnchecked}}) {
        Disk disk;
        BackupSetModel model(LocalTreeRules(false, QString(), {}), {disk.path("media")});
        model.load(disk.paths({"a/e"}), {});
        model.selectPlace(disk.path());
        // Expanded before the click, so the three rows are known to the model and still must not
        // get marks of their own in the saved list.
        ASSERT_TRUE(model.expand(row(model.root(), disk.path("f"))));
        model.click(row(model.root(), disk.path("f")), c.value);
        const QVariantMap saved = model.checkList();
        for (const char* file : {"f/x", "f/y", "f/z"})
            EXPECT_FALSE(saved.contains(disk.path(file))) << file;

        // Loads the model's own output back. The place is then selected and "f" expanded again to
        // get new rows, whose states can come only from the folder's single mark.
        model.load(model.selectedFilePaths(), saved);
        model.selectPlace(disk.path());
        ASSERT_TRUE(model.expand(row(model.root(), disk.path("f"))));
        for (const char* file : {"f/x", "f/y", "f/z"}) {
            EXPECT_EQ(model.stateOf(row(model.root(), disk.path(file))), c.rowState) << file;
            EXPECT_EQ(model.checkListValue(disk.path(file)), QString::number(c.rowState)) << file;
        }
    }
}

// Another program wrote the set: what no run could back up is dropped, the rest kept.
TEST(BackupSetModel, ASetWithUnusableEntriesKeepsTheGoodOnes) {
    Disk disk;
    BackupSetModel model(LocalTreeRules(false, QString(), {}), {});
    model.load(
        {disk.path("f"), "", "relative/path", disk.path("f"), disk.path("a") + "\n/etc", disk.path("gone")},
        {});
    // Of the six entries, the empty one, the relative one, the one with a line break and the
    // second "f" are dropped. "gone" stays although nothing exists at that path. Here the order
    // counts too, as two lists are compared.
    EXPECT_EQ(model.selectedFilePaths(), QStringList({disk.path("gone"), disk.path("f")}));
}

} // namespace
