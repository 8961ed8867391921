/*
 * Checks the exclusion lists of the preferences from the editing models down to the stored file.
 * The first tests load maps of path to on or off into the tree model or the token model, edit them
 * and compare the maps read back. The saving tests put both models between two steps of a
 * preference controller: stored values are loaded, edited, collected from the models and applied.
 * What counts there is whether a change signal is posted, and each save is the starting point of
 * the next call.
 */
#include "ExclusionEditorModel.h"
#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "DictionaryFile.h"
#include "HostPaths.h"
#include "PartialPatternModel.h"
#include "PreferenceController.h"
#include "PreferenceFixture.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using AP = ApplicationPreferences;
using Model = ExclusionEditorModel;

// Gives each test a model built from the default and forced exclusion lists, still without load
// having been called. A model tester watches it throughout; in Warning mode it logs a broken model
// rule instead of failing the test.
class ExclusionEditor : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        defaults = BackupExclusions::defaultExclusionList();
        model = std::make_unique<Model>(defaults, BackupExclusions::forcedExclusions());
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    QStringList groups() const {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, Model::PathColumn).data().toString();
        return names;
    }
    // Finds a row by its group and path text but returns the index in the state column, where the
    // check state lives. Callers that want the path's own data move over with siblingAtColumn. An
    // unknown name gives an invalid index.
    QModelIndex item(const QString& group, const QString& name) const {
        for (int row = 0; row < model->rowCount(); ++row) {
            // Children are looked up under column 0 of the group row, whichever column holds the
            // group's text.
            const QModelIndex parent = model->index(row, 0);
            if (parent.siblingAtColumn(Model::PathColumn).data().toString() != group)
                continue;
            for (int child = 0; child < model->rowCount(parent); ++child) {
                const QModelIndex path = model->index(child, Model::PathColumn, parent);
                if (path.data().toString() == name)
                    return model->index(child, Model::StateColumn, parent);
            }
        }
        return {};
    }
    // Fails the test when the model refuses the change, so it suits only rows that can be
    // switched; forced ones are tried with setData directly.
    void setChecked(const QString& group, const QString& name, bool on) {
        ASSERT_TRUE(model->setData(item(group, name), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }

    // Members are destroyed in reverse order, so the tester goes before the model it watches and
    // the temporary root goes last.
    TempRoot root;
    QStringList defaults;
    std::unique_ptr<Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ExclusionEditor, ANewUserSeesEveryDefaultCheckedAndNoUserGroup) {
    // Two empty maps stand for a user with nothing stored. The defaults then load checked, unlike
    // a single default missing from a stored map, which the next test covers.
    model->load({}, {});
    EXPECT_EQ(groups(), QStringList{Model::kDefaultGroup});
    const QModelIndex group = model->index(0, 0);
    ASSERT_EQ(model->rowCount(group), defaults.size());
    for (int row = 0; row < defaults.size(); ++row) {
        EXPECT_EQ(model->index(row, Model::PathColumn, group).data().toString(), defaults[row]);
        EXPECT_EQ(model->index(row, Model::StateColumn, group).data(Qt::CheckStateRole), Qt::Checked);
    }
    EXPECT_EQ(model->selectAllImage(), "norvane_Select");
}

TEST_F(ExclusionEditor, AMissingDefaultLoadsUncheckedAndSavesOffWhileTheForcedOnesStayOn) {
    // Every default is stored as off, forced ones included, and "/usr" is left out altogether.
    // This separates three cases: stored off, missing, and forced on against the stored value.
    QVariantMap stored;
    for (const QString& path : defaults)
        stored.insert(path, false);
    stored.remove(HostPaths::underRoot("/usr"));
    model->load(stored, {});
    EXPECT_EQ(item(Model::kDefaultGroup, HostPaths::underRoot("/usr")).data(Qt::CheckStateRole),
              Qt::Unchecked);
    for (const QString& forced : BackupExclusions::forcedExclusions()) {
        const QModelIndex index = item(Model::kDefaultGroup, forced);
        EXPECT_EQ(index.data(Qt::CheckStateRole), Qt::Checked) << forced.toStdString();
        // A forced row is locked in two ways: it is shown disabled, and setData refuses the change
        // even when called directly.
        EXPECT_FALSE(model->flags(index) & Qt::ItemIsEnabled);
        EXPECT_FALSE(model->setData(index, Qt::Unchecked, Qt::CheckStateRole));
    }
    const QVariantMap saved = model->defaultExclusion();
    // The saved map has an entry for every default, so "/usr", missing from the loaded map, is
    // written back explicitly as off.
    EXPECT_EQ(saved.size(), defaults.size());
    EXPECT_EQ(saved.value(HostPaths::underRoot("/usr")), QVariant(false));
    EXPECT_EQ(model->selectAllImage(), "norvane_Mixed");
    // From a mixed state the first call checks everything. The second unchecks all that can be
    // unchecked, and as the forced rows stay on, the image returns to mixed.
    model->selectDeselectAll();
    EXPECT_EQ(model->selectAllImage(), "norvane_Select");
    model->selectDeselectAll();
    EXPECT_EQ(model->selectAllImage(), "norvane_Mixed") << "the forced ones stay on";
}

TEST_F(ExclusionEditor, TheUserGroupGoesWithItsLastPathAndComesBackWithTheNextAndPathsCannotBeEdited) {
    model->load({}, {{"/home/a/Videos", true}, {"/home/a/Big", false}});
    EXPECT_EQ(groups(), (QStringList{Model::kDefaultGroup, Model::kUserGroup}));
    EXPECT_FALSE(model->canRemove(item(Model::kDefaultGroup, HostPaths::underRoot("/usr"))));
    EXPECT_FALSE(model->flags(item(Model::kUserGroup, "/home/a/Big").siblingAtColumn(Model::PathColumn)) &
                 Qt::ItemIsEditable);
    // The first removal leaves Videos, so the group stays; the second takes its last path and the
    // group row goes too. The index is looked up anew for each removal, since removing rows makes
    // old indexes unreliable.
    model->removePath(item(Model::kUserGroup, "/home/a/Big"));
    EXPECT_EQ(model->userExclusion(), (QVariantMap{{"/home/a/Videos", true}}));
    model->removePath(item(Model::kUserGroup, "/home/a/Videos"));
    EXPECT_EQ(groups(), QStringList{Model::kDefaultGroup});
    EXPECT_EQ(model->userExclusion(), QVariantMap());
    model->addPaths({"/home/a/Zeta", "/home/a/Alpha"});
    EXPECT_EQ(groups(), (QStringList{Model::kDefaultGroup, Model::kUserGroup}));
    const QModelIndex group = model->index(1, 0);
    // Alpha was given after Zeta but is shown first, so the rows do not simply follow the order
    // passed to addPaths.
    EXPECT_EQ(model->index(0, Model::PathColumn, group).data().toString(), "/home/a/Alpha");
}

TEST_F(ExclusionEditor, PathsShowTheTrashTheFileImageOrTheDesktopsIcon) {
    // Both folders are really created, so the different icons for "/usr" and "/dev" do not come
    // from one of them being absent. Likewise notes.txt exists and gone does not, yet both show
    // the default file image.
    QDir().mkpath(HostPaths::underRoot("/usr"));
    QDir().mkpath(HostPaths::underRoot("/dev"));
    writeBytes(HostPaths::homeFolder() + "/notes.txt", "x");
    model->load({},
                {{HostPaths::homeFolder() + "/notes.txt", true}, {HostPaths::homeFolder() + "/gone", true}});
    // The icon kind is held in the path column, so the index from item is moved there. A name that
    // is not found would read as 0, not as an error.
    const auto kind = [this](const QString& group, const QString& name) {
        return Model::IconKind(
            item(group, name).siblingAtColumn(Model::PathColumn).data(Model::IconKindRole).toInt());
    };
    EXPECT_EQ(kind(Model::kDefaultGroup, BackupExclusions::userTrashFolder()), Model::IconKind::Trash);
    EXPECT_EQ(kind(Model::kDefaultGroup, HostPaths::underRoot("/usr")), Model::IconKind::Workspace);
    EXPECT_EQ(kind(Model::kDefaultGroup, HostPaths::underRoot("/dev")), Model::IconKind::DefaultFile);
    EXPECT_EQ(kind(Model::kUserGroup, HostPaths::homeFolder() + "/notes.txt"), Model::IconKind::DefaultFile);
    EXPECT_EQ(kind(Model::kUserGroup, HostPaths::homeFolder() + "/gone"), Model::IconKind::DefaultFile);
}

TEST(PartialPatterns, EachTokenIsOnePatternAndTheTableAndTheTokensStayInStep) {
    // Builds "p0,p1,...,p999," with a trailing comma, which must give 1000 patterns and no empty
    // one at the end.
    QString thousand;
    QVariantMap thousandPatterns;
    for (int i = 0; i < 1000; ++i) {
        thousand += QString("p%1,").arg(i);
        thousandPatterns.insert(QString("p%1").arg(i), true);
    }
    // Tokens are split at commas, trimmed and dropped when blank: "*.tmp, cache ,," leaves two.
    // Spaces inside a token stay, so " , ,a b" gives the single pattern "a b", and "*" or "/"
    // alone is kept as written.
    const struct {
        QString text;
        QVariantMap stored;
    } cases[] = {
        {"*.tmp, cache ,,", {{"*.tmp", true}, {"cache", true}}},
        {"   ", {}},
        {"", {}},
        {"*", {{"*", true}}},
        {"/", {{"/", true}}},
        {" , ,a b", {{"a b", true}}},
        {thousand, thousandPatterns},
    };
    for (const auto& test : cases) {
        PartialPatternModel patterns;
        QAbstractItemModelTester tester(&patterns, QAbstractItemModelTester::FailureReportingMode::Warning);
        patterns.setTokenText(test.text);
        EXPECT_EQ(patterns.partialFileExclusion(), test.stored) << test.text.left(40).toStdString();
        EXPECT_EQ(patterns.rowCount(), test.stored.size());
    }

    PartialPatternModel patterns;
    patterns.load({{"a", true}, {"b", true}});
    // The spy is attached after load, so it counts only what the edits below emit.
    QSignalSpy shown(&patterns, &PartialPatternModel::tokenTextChanged);
    EXPECT_FALSE(patterns.setData(patterns.index(0, 0), "   ")) << "a blank edit keeps the pattern";
    EXPECT_EQ(patterns.patterns(), (QStringList{"a", "b"}));
    EXPECT_TRUE(patterns.setData(patterns.index(1, 0), " c "));
    EXPECT_EQ(patterns.patterns(), (QStringList{"a", "c"}));
    // One signal for two edits: the refused blank one emits nothing, and " c " is trimmed to "c"
    // before the token text "a, c" is sent out.
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.first().first().toString(), "a, c");
}

// Adds a stored account to the editor fixture, with one user path and one partial pattern already
// on, so that a test can change either list and see whether the save posts.
class ExclusionSaving : public ExclusionEditor {
protected:
    void SetUp() override {
        // The base SetUp creates the model that postsAfter loads, so it has to run as well.
        ExclusionEditor::SetUp();
        account = fixtureAccount(root);
        PreferenceController::fetchPreferenceValuesFromFile(account);
        ASSERT_TRUE(DictionaryFile(account.applicationFile).change([](QVariantMap& values) {
            QVariantMap alice = values.value("alice").toMap();
            alice.insert(AP::kUserSpecifiedExclusion, QVariantMap{{"/home/a/Videos", true}});
            alice.insert(AP::kPartialFileExclusion, QVariantMap{{"*.tmp", true}});
            // The inner map taken out above is a copy, so it must be put back for the two lists to
            // reach the file.
            values.insert("alice", alice);
            return true;
        }));
    }

    // The pane as the window shows it, changed, then closed.
    int postsAfter(const std::function<void(PreferenceValues&)>& change) {
        // The controller and its spy are new on each call, so the count covers this one save. The
        // stored file carries over, and each call starts from what the previous one saved.
        PreferenceController controller(account);
        QSignalSpy posted(&controller, &PreferenceController::preferenceDidChange);
        PreferenceValues shown = controller.loadPreferences();
        model->load(shown.user.value(AP::kDefaultExclusion).toMap(),
                    shown.user.value(AP::kUserSpecifiedExclusion).toMap());
        patterns.load(shown.user.value(AP::kPartialFileExclusion).toMap());
        // The change runs after the models are loaded and before they are read back. The three
        // exclusion lists are then overwritten from the models, so a change to them must go
        // through model or patterns; other values are changed in the map passed in.
        change(shown);
        shown.user.insert(AP::kDefaultExclusion, model->defaultExclusion());
        shown.user.insert(AP::kUserSpecifiedExclusion, model->userExclusion());
        shown.user.insert(AP::kPartialFileExclusion, patterns.partialFileExclusion());
        controller.applyPreferences(shown);
        return int(posted.count());
    }
    // Reads the file again on each call, so it shows what was really saved and not what a
    // controller holds in memory.
    QVariantMap alice() const {
        return PropertyList::readDictionary(account.applicationFile).value("alice").toMap();
    }

    PreferenceAccount account;
    PartialPatternModel patterns;
};

TEST_F(ExclusionSaving, OnlyAChangedListOrHiddenFileSwitchPosts) {
    const QString usr = HostPaths::underRoot("/usr");
    // Closing an untouched pane still writes all three lists back into the values, so this also
    // shows that loading and collecting them changes nothing.
    EXPECT_EQ(postsAfter([](PreferenceValues&) {}), 0);
    // The check state is really changed twice, but the list ends equal to the stored one. Posting
    // depends on the final values, not on whether an edit took place.
    EXPECT_EQ(postsAfter([&](PreferenceValues&) {
                  setChecked(Model::kDefaultGroup, usr, false);
                  setChecked(Model::kDefaultGroup, usr, true);
              }),
              0)
        << "unchecked and checked again";
    EXPECT_EQ(
        postsAfter([](PreferenceValues& values) { values.global.insert(AP::kExcludeHiddenFiles, false); }),
        1);
    EXPECT_EQ(postsAfter([&](PreferenceValues&) { setChecked(Model::kUserGroup, "/home/a/Videos", false); }),
              1);
    EXPECT_EQ(alice().value(AP::kUserSpecifiedExclusion), QVariant(QVariantMap{{"/home/a/Videos", false}}));
    // Clearing the tokens removes the one stored pattern, which counts as a change. The entry must
    // remain as an empty map, since a missing key would read as an invalid value and not equal
    // one.
    EXPECT_EQ(postsAfter([&](PreferenceValues&) { patterns.setTokenText(""); }), 1);
    EXPECT_EQ(alice().value(AP::kPartialFileExclusion), QVariant(QVariantMap())) << "stored, and empty";
}

} // namespace
