// The search panel's decisions without a window, over a tool that answers as the test scripts it.
#include "SearchPanel.h"

#include "EventWait.h"
#include "RecordingTool.h"
#include "ShellWorld.h"
#include "TempRoot.h"
#include "UserDefaults.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The path goes in unescaped and the whole line is later placed between single quotes in a shell
// script, so it must not hold a quote.
QString hit(const QString& path) {
    return QString(
               R"(<hit perm="-rw-r--r--" size="3" mod_time="2026-01-05 10:00:00" file_ver="2" in_trash="1" fname="%1"/>)")
        .arg(path);
}

class SearchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        // The tester follows the model through the whole test and aborts on the first broken model
        // rule, such as rows changed without the matching signals.
        tester = std::make_unique<QAbstractItemModelTester>(
            &panel.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(QDir().mkpath(root.path("bin")));
        // The shell's printf repeats its format for each argument left over, so one format prints
        // both hits, each on its own line. Every search gets these two, whatever its pattern.
        ASSERT_TRUE(RecordingTool::write(root.path("bin/tool"), root.path("calls.log"),
                                         "printf '%s\\n' '" + hit("/A") + "' '" + hit("/B") + "'"));
    }

    // The preferences file lies in the temporary folder too, so the case choice and other stored
    // settings start out empty for each test and never touch the user's own.
    SearchPanel::Account account(bool orka) const {
        SearchPanel::Account account;
        account.setup.account.isOrka = orka;
        account.setup.account.storageUser = "olga";
        account.setup.account.tool = {root.path("bin/tool"), "olga", "pw", "store.test",
                                      "--port=443",          "",     false};
        account.setup.classicToolPath = root.path("bin/tool");
        account.defaultsPath = root.path("prefs.plist");
        return account;
    }

    // Searches and ticks the first row. The search runs in the background, so the state must show
    // it as running as soon as performSearch returns, with the button already turned into a stop
    // button.
    void searchAndTickA() {
        panel.performSearch("*");
        EXPECT_TRUE(panel.state().searching);
        EXPECT_EQ(panel.state().searchButtonTitle, "Stop Search");
        ASSERT_TRUE(EventWait::until([&] { return !panel.state().searching; }, 30000));
        // Both hits must be there before a row is ticked, or the index below would be invalid.
        ASSERT_EQ(panel.model().rowCount(), 2);
        ASSERT_TRUE(panel.model().setData(panel.model().index(0, 0), Qt::Checked, Qt::CheckStateRole));
    }

    TempRoot root;
    SearchPanel panel;
    // Declared after the panel so that it is destroyed first, while the model it watches still
    // exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SearchPanelTest, TheTrashOpeningShowsItsButtons) {
    // The first two values ask for the trash and for a search below the selected folder; the third
    // is that folder.
    panel.open(account(true), {true, false, {}, {}});
    EXPECT_TRUE(panel.state().visible);
    EXPECT_EQ(panel.state().searchButtonTitle, "Trash Search");
    EXPECT_EQ(panel.state().deleteButtonTitle, "Delete Forever");
    EXPECT_TRUE(panel.state().showTrashButtons);
    EXPECT_EQ(panel.state().heading, SearchPanel::kTrashNotice);
    // The case choice is stored as "ignore" the first time.
    EXPECT_TRUE(panel.state().ignoreCase);
    EXPECT_EQ(UserDefaults(root.path("prefs.plist")).objectForKey("ShouldIgnoreCaseInSearchKey"),
              QVariant(true));

    // The same trash request with a classic account shows the plain search instead: no trash
    // buttons and no case choice. The panel is reused without closing it, so opening has to reset
    // what the first account had set.
    panel.open(account(false), {true, false, {}, {}});
    EXPECT_EQ(panel.state().searchButtonTitle, "Search");
    EXPECT_FALSE(panel.state().showTrashButtons);
    EXPECT_FALSE(panel.state().showIgnoreCase);
    EXPECT_EQ(panel.model().columnCount(), 5);
}

// Whichever way the panel closes, the trash mode goes with it: a later action is not taken as one
// in the trash.
TEST_F(SearchPanelTest, EveryCloseClearsTheModes) {
    const struct {
        const char* name;
        // A pointer to the closing method lets one loop body test both ways of closing on the same
        // panel.
        void (SearchPanel::*close)();
    } cases[] = {{"done", &SearchPanel::done}, {"close button, Escape, close box", &SearchPanel::closePanel}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        panel.open(account(true), {true, true, "/Users/a", {}});
        searchAndTickA();
        // Taken before closing to show that the trash flag was really set; otherwise the check
        // after closing would prove nothing.
        const std::optional<SearchPanel::Action> inTrash =
            panel.actionOnTicked(SearchPanel::Action::Kind::Delete);
        ASSERT_TRUE(inTrash);
        EXPECT_TRUE(inTrash->trash);
        EXPECT_EQ(inTrash->paths, QStringList{"/A"});
        (panel.*test.close)();
        EXPECT_FALSE(panel.state().visible);
        EXPECT_FALSE(panel.isTrash());
        EXPECT_FALSE(panel.searchSelectedFolder());
        EXPECT_FALSE(panel.state().trash);
        // The test does not demand that rows outlive the close. If they do, their ticks must still
        // be there and the action must no longer count as one in the trash.
        if (panel.model().rowCount() > 0) {
            const std::optional<SearchPanel::Action> after =
                panel.actionOnTicked(SearchPanel::Action::Kind::Delete);
            ASSERT_TRUE(after);
            EXPECT_FALSE(after->trash);
        }
    }
    const QStringList calls = RecordingTool::calls(root.path("calls.log"));
    // One search for each way of closing, none started by the closing itself.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls.first().contains("--trash"));
    // With both modes on, the address names the selected folder with a single slash before the
    // pattern, while --trash still marks the search.
    EXPECT_TRUE(calls.first().endsWith("::tessary/Users/a/*")) << calls.first().toStdString();
}

TEST_F(SearchPanelTest, ActionsNeedTickedRows) {
    panel.open(account(true), {});
    // No action comes back without ticked rows, and the alert tells why: here the list is empty,
    // further down it has rows but none is ticked.
    EXPECT_FALSE(panel.actionOnTicked(SearchPanel::Action::Kind::Restore));
    EXPECT_EQ(panel.state().alert, "There are no items to restore.");
    // Clears the first alert, so the next one checked must come from the second action.
    panel.alertShown();
    panel.performSearch("*");
    ASSERT_TRUE(EventWait::until([&] { return !panel.state().searching; }, 30000));
    EXPECT_FALSE(panel.actionOnTicked(SearchPanel::Action::Kind::MoveBack));
    EXPECT_EQ(panel.state().alert, "Select the file(s)/folder(s) to move.");
    panel.selectAll(true);
    const std::optional<SearchPanel::Action> restore =
        panel.actionOnTicked(SearchPanel::Action::Kind::Restore);
    ASSERT_TRUE(restore);
    // With every row ticked the paths come from the bottom row up: the hits arrived as /A, /B and
    // are handed over as /B, /A.
    EXPECT_EQ(restore->paths, (QStringList{"/B", "/A"}));
    EXPECT_FALSE(restore->trash);
}

TEST_F(SearchPanelTest, RecentSearchesAndCaseChoice) {
    panel.open(account(true), {});
    QSignalSpy recent(&panel, &SearchPanel::recentSearchesChanged);
    // The blank pattern starts no search, so the wait ends at once and nothing is added to the
    // list. The repeated pattern moves to the front instead of appearing twice.
    for (const QString pattern : {"a*", "  ", "b", "a*"}) {
        panel.performSearch(pattern);
        ASSERT_TRUE(EventWait::until([&] { return !panel.state().searching; }, 30000));
    }
    EXPECT_EQ(panel.state().recentSearches, (QStringList{"a*", "b"}));
    // Three signals for four calls: the repeated pattern reports a change because the order
    // changed, the blank one reports none.
    EXPECT_EQ(recent.size(), 3);
    panel.clearRecent();
    EXPECT_TRUE(panel.state().recentSearches.isEmpty());
    // The choice is switched after the earlier searches, so it must take effect on the next one:
    // ignoring case off means that --case appears among the arguments.
    panel.setIgnoreCase(false);
    panel.performSearch("x");
    ASSERT_TRUE(EventWait::until([&] { return !panel.state().searching; }, 30000));
    EXPECT_TRUE(RecordingTool::calls(root.path("calls.log")).last().startsWith("-v --search --case "));
}

} // namespace
