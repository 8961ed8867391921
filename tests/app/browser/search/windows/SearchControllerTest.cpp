// The search panel's window over its headless controller: what it shows during and after a search,
// and that each way of closing it clears the panel's modes.
#include "SearchController.h"

#include "AppTestApp.h"
#include "RecordingTool.h"
#include "Shots.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two values are filled in by a single arg call, so a "%" followed by a digit inside the path
// would not be taken for a place marker.
QString hit(const QString& path, const QString& version) {
    return QString(
               R"(<hit perm="-rw-r--r--" size="2048" mod_time="2026-01-05 10:00:00" file_ver="%2" fname="%1"/>)")
        .arg(path, version);
}

class SearchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        appTestApp();
        ASSERT_TRUE(QDir().mkpath(root.path("bin")));
        ASSERT_TRUE(RecordingTool::write(root.path("bin/tool"), root.path("calls.log"),
                                         "printf '%s\\n' '" + hit("/Users/a/report.txt", "3") + "' '" +
                                             hit("/Users/a/notes.txt", "1") + "'"));
        account.setup.account.isOrka = true;
        account.setup.account.storageUser = "olga";
        account.setup.account.tool = {root.path("bin/tool"), "olga", "pw", "store.test",
                                      "--port=443",          "",     false};
        account.defaultsPath = root.path("prefs.plist");
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        host->show();
        window = new SearchController(panel, "Norvane", host.get());
    }

    // Finds a widget by its object name at any depth and gives null when there is none of that
    // type.
    template <typename Widget> Widget* child(const QString& name) const {
        return window->findChild<Widget*>(name);
    }

    TempRoot root;
    SearchPanel panel;
    SearchPanel::Account account;
    // The window is the host's child, so it goes before the panel it renders.
    std::unique_ptr<QWidget> host;
    // Owned by the host through Qt's parent link, so the fixture does not delete it.
    SearchController* window = nullptr;
};

TEST_F(SearchWindow, ShowsTheSearchAndItsTickedRows) {
    // The first flag opens the panel in trash mode, which the button's text and the tool's
    // "--trash" argument confirm.
    panel.open(account, {true, false, {}, {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestTime::scaled(5000)));
    EXPECT_TRUE(window->isModal() || window->windowModality() == Qt::WindowModal);
    auto* search = child<QPushButton>("searchButton");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text(), "Trash Search");
    panel.performSearch("report");
    // The same button starts and stops a search, and its text must change within performSearch,
    // before any event is processed.
    EXPECT_EQ(search->text(), "Stop Search");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.state().searching; }, TestTime::scaled(30000)));
    EXPECT_EQ(search->text(), "Trash Search");
    EXPECT_EQ(child<QLabel>("countTextField")->text(), "1 items found");
    auto* table = child<QTableView>("searchTable");
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), "File Version");
    EXPECT_FALSE(table->model()->index(0, 1).data(Qt::DecorationRole).value<QIcon>().isNull())
        << "a row has the picture of its kind";
    ASSERT_TRUE(table->model()->setData(table->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    // Lets the table repaint, so that the picture shows the ticked box.
    QCoreApplication::processEvents();
    Shots::grab(*window, "search-panel");
    EXPECT_EQ(table->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(RecordingTool::calls(root.path("calls.log")).first().contains("--trash"));
}

// Return in the field starts one search, which runs to its end: the field and the default button
// must not both take the key, as the second would stop what the first started.
TEST_F(SearchWindow, ReturnInTheFieldSearchesToTheEnd) {
    panel.open(account, {false, false, {}, {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestTime::scaled(5000)));
    auto* field = child<QLineEdit>("searchField");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "report");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(panel.state().searching);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.state().searching; }, TestTime::scaled(30000)));
    EXPECT_EQ(child<QLabel>("countTextField")->text(), "1 items found");
    // A second start would leave a second logged call, even if the count line came out right.
    EXPECT_EQ(RecordingTool::calls(root.path("calls.log")).size(), 1);
}

TEST_F(SearchWindow, EscapeAndTheCloseBoxClearTheTrashMode) {
    const struct {
        const char* name;
        std::function<void(SearchController&)> close;
    } cases[] = {
        {"Escape", [](SearchController& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](SearchController& w) { w.close(); }},
    };
    // Both cases use the same window, so closing may hide it but must not destroy it.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        panel.open(account, {true, true, "/Users", {}});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestTime::scaled(5000)));
        // Without this check the test would pass even if open had never set the mode.
        ASSERT_TRUE(panel.isTrash());
        test.close(*window);
        // The modes must be cleared by the time the close returns; hiding the window may take
        // further events, so that is waited for.
        EXPECT_FALSE(panel.isTrash());
        EXPECT_FALSE(panel.searchSelectedFolder());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, TestTime::scaled(5000)));
    }
}

} // namespace
