// The search panel's buttons reach the account through the application's core, logged in to the
// stand-in world: deletes take the mode of the opening they were asked in, emptying the trash
// empties all of it, and ticked rows restore through the restore run.
#include "DisconnectServices.h"
#include "InteractiveBackupFixture.h"
#include "RemoteMenuModel.h"
#include "SearchDefaults.h"
#include "SearchPanel.h"
#include "SearchResultsModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>

namespace {

using namespace InteractiveRuns;

class SearchPanelActions : public InteractiveBackup {
protected:
    void logInAs(bool orka) { logIn({orka ? "orka" : "classic", orka, false, false}); }

    QString trashed(const QString& path) const { return world.storage() + "/trash/alice" + path; }

    void store(const QString& path, const QByteArray& bytes) {
        writeBytes(world.stored("alice", path.mid(1)), bytes);
    }

    SearchPanel& panel() { return *windows.searchPanel; }

    // The panel was shown and its search has ended.
    bool searched() {
        return waitFor([&] { return windows.searchPanel && !panel().state().searching; }, 120);
    }

    // No account change, listing or trash listing is left running.
    bool idle() {
        return waitFor([&] { return shell->mainWindowState().remoteBusySheet.isEmpty(); }, 120);
    }

    void tick(const QStringList& paths) {
        SearchResultsModel& rows = panel().model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString path = rows.rowAt(row).path;
            if (paths.contains(path.startsWith('/') ? path : '/' + path)) {
                ASSERT_TRUE(rows.setData(rows.index(row, 0), Qt::Checked, Qt::CheckStateRole));
            }
        }
    }

    // A delete lists every item that goes on the main window first, and starts at the list's OK.
    void act(SearchPanel::Action::Kind kind) {
        const std::optional<SearchPanel::Action> action = panel().actionOnTicked(kind);
        ASSERT_TRUE(action.has_value()) << panel().state().alert.toStdString();
        const qsizetype sheets = windows.sheets.size();
        const qsizetype runs = world.toolRuns().size();
        panel().confirmAction(*action);
        if (kind != SearchPanel::Action::Kind::Delete)
            return;
        ASSERT_EQ(windows.sheets.size(), sheets + 1);
        EXPECT_EQ(windows.sheets.last().context, "Delete List");
        EXPECT_EQ(windows.sheets.last().text, action->paths.join('\n'));
        EXPECT_EQ(world.toolRuns().size(), runs) << "nothing is deleted before the list's OK";
        shell->sheetDidEnd(1, "Delete List");
    }

    // The panel over the browser, searching below the folder with "*".
    bool searchBelow(const QString& folder) {
        shell->setSelectedRemotePath(folder);
        shell->performAction("searchSelectedRemoteFolder:");
        return searched();
    }

    // Some tool run from the given one on carried the argument.
    bool ranWith(qsizetype since, const QString& argument) const {
        const QList<QStringList> runs = world.toolRuns().mid(since);
        return std::any_of(runs.cbegin(), runs.cend(),
                           [&](const QStringList& run) { return run.contains(argument); });
    }

    bool openTrash() {
        shell->performAction("onTrash:");
        return searched() && panel().state().trash;
    }

    // The panel's rows as account paths, sorted.
    QStringList rowPaths() {
        QStringList paths;
        for (int row = 0; row < panel().model().rowCount(); ++row)
            paths << panel().model().rowAt(row).path;
        paths.sort();
        return paths;
    }

    // The titles of the main window's search menu as last rendered, and the action of the item
    // with the title.
    QStringList searchMenuTitles() const {
        QStringList titles;
        for (const MenuSection& section : windows.menus) {
            if (section.title == QLatin1String("Search")) {
                for (const MenuItemModel& item : section.items)
                    titles << item.title;
            }
        }
        return titles;
    }
    QString searchMenuAction(const QString& title) const {
        for (const MenuSection& section : windows.menus) {
            for (const MenuItemModel& item : section.items) {
                if (section.title == QLatin1String("Search") && item.title == title)
                    return item.tag;
            }
        }
        return {};
    }

    QStringList filesBelow(const QString& folder) const {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(folder.size());
        files.sort();
        return files;
    }
};

// A delete of the browser goes to the trash however the trash view was left before; only the trash
// view's own delete removes an item for good.
TEST_F(SearchPanelActions, EachDeleteTakesTheModeOfItsOwnOpening) {
    logInAs(true);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        store(QString("/Docs/") + name, name);
    ASSERT_TRUE(idle());

    // The trash view, left with the close button, keeps no mode for the browser.
    ASSERT_TRUE(openTrash());
    static_cast<DisconnectServices*>(shell)->closeSearchPanel();
    shell->setSelectedRemotePath("/Docs/a.txt");
    shell->performAction("deleteRemoteFolder:");
    ASSERT_FALSE(windows.sheets.isEmpty());
    shell->sheetDidEnd(1, "Delete");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(trashed("/Docs/a.txt")); }, 120))
        << traceText().toStdString();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "Docs/a.txt")));

    // The panel over the browser moves ticked rows to the trash, and only them.
    ASSERT_TRUE(searchBelow("/Docs"));
    tick({"/Docs/b.txt"});
    act(SearchPanel::Action::Kind::Delete);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(trashed("/Docs/b.txt")); }, 120))
        << traceText().toStdString();
    ASSERT_TRUE(idle());
    EXPECT_EQ(rowPaths(), (QStringList{"/Docs/c.txt", "/Docs/d.txt"}));
    static_cast<DisconnectServices*>(shell)->closeSearchPanel();
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "Docs/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", "Docs/c.txt")));

    // The trash view's delete removes its ticked rows for good; the others stay in the trash.
    ASSERT_TRUE(openTrash());
    const qsizetype before = world.toolRuns().size();
    tick({"/Docs/a.txt"});
    act(SearchPanel::Action::Kind::Delete);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(trashed("/Docs/a.txt")); }, 120))
        << traceText().toStdString();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(ranWith(before, "--deletefrom-trash"));
    EXPECT_EQ(rowPaths(), QStringList{"/Docs/b.txt"});
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", "Docs/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(trashed("/Docs/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", "Docs/d.txt")));
}

// "View Trash" on a folder of the browser lists what the trash holds below that folder, and only
// that; the panel is in its trash mode.
TEST_F(SearchPanelActions, ViewTrashListsTheTrashBelowTheChosenFolder) {
    logInAs(true);
    writeBytes(trashed("/Docs/gone.txt"), "gone");
    writeBytes(trashed("/Docs/deep/older.txt"), "older");
    writeBytes(trashed("/Old/other.txt"), "other");
    store("/Docs/here.txt", "here");
    ASSERT_TRUE(idle());
    shell->setSelectedRemotePath("/Docs");
    const qsizetype before = world.toolRuns().size();
    shell->performAction(RemoteMenuModel::kViewTrash);
    ASSERT_TRUE(searched()) << traceText().toStdString();
    EXPECT_TRUE(panel().state().trash);
    EXPECT_TRUE(ranWith(before, "--trash"));
    EXPECT_EQ(rowPaths(), (QStringList{"/Docs/deep/older.txt", "/Docs/gone.txt"}));
}

// The main window has no search field: its search menu opens the panel, holds the recent
// patterns, searches one again when it is chosen, and clears them from the menu and the defaults.
TEST_F(SearchPanelActions, TheSearchMenuSearchesARecentPatternAgain) {
    logInAs(true);
    store("/Docs/alpha.txt", "a");
    store("/Docs/beta.txt", "b");
    ASSERT_TRUE(idle());
    EXPECT_EQ(searchMenuTitles(), (QStringList{"Search…", "", "Clear Recent Searches"}));
    shell->performAction("showSearchPanel:");
    ASSERT_TRUE(windows.searchPanel);
    EXPECT_TRUE(panel().state().visible);
    EXPECT_FALSE(panel().state().searching);
    for (const char* pattern : {"alpha*", "beta*"}) {
        panel().performSearch(pattern);
        ASSERT_TRUE(searched());
    }
    static_cast<DisconnectServices*>(shell)->closeSearchPanel();
    EXPECT_EQ(searchMenuTitles(), (QStringList{"Search…", "alpha*", "beta*", "", "Clear Recent Searches"}));

    shell->performAction(searchMenuAction("alpha*"));
    ASSERT_TRUE(searched());
    EXPECT_TRUE(panel().state().visible);
    EXPECT_EQ(panel().state().searchText, "alpha*");
    EXPECT_EQ(rowPaths(), QStringList{"/Docs/alpha.txt"});
    static_cast<DisconnectServices*>(shell)->closeSearchPanel();

    shell->performAction("clearRecent:");
    EXPECT_EQ(searchMenuTitles(), (QStringList{"Search…", "", "Clear Recent Searches"}));
    EXPECT_TRUE(SearchDefaults(UserDefaults(UserDefaults::path())).recentSearches().isEmpty());
}

// The trash view's move back puts a ticked item back where it was, byte for byte.
TEST_F(SearchPanelActions, MoveBackReturnsTheTickedItem) {
    logInAs(true);
    const QByteArray bytes = randomBytes(50000);
    writeBytes(trashed("/Docs/back.bin"), bytes);
    writeBytes(trashed("/Docs/stays.txt"), "stays");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(openTrash());
    tick({"/Docs/back.bin"});
    act(SearchPanel::Action::Kind::MoveBack);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(trashed("/Docs/back.bin")); }, 120))
        << traceText().toStdString();
    ASSERT_TRUE(idle());
    QFile back(world.stored("alice", "Docs/back.bin"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);
    EXPECT_TRUE(QFileInfo::exists(trashed("/Docs/stays.txt")));
    EXPECT_EQ(rowPaths(), QStringList{"/Docs/stays.txt"});
}

// Emptying the trash after a narrower pattern was searched there still empties all of it.
TEST_F(SearchPanelActions, EmptyTrashAfterAnotherPatternEmptiesTheWholeTrash) {
    logInAs(true);
    for (const char* path : {"/Docs/apple.txt", "/Docs/berry.txt", "/Old/cherry.txt", "/Old/deep/date.txt"})
        writeBytes(trashed(path), path);
    store("/Docs/kept.txt", "kept");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(openTrash());
    EXPECT_EQ(panel().model().rowCount(), 4);
    panel().performSearch("apple*");
    ASSERT_TRUE(searched());
    ASSERT_EQ(panel().model().rowCount(), 1);

    const qsizetype before = world.toolRuns().size();
    panel().confirmEmptyTrash();
    EXPECT_FALSE(panel().state().visible);
    ASSERT_TRUE(waitFor([&] { return filesBelow(world.storage() + "/trash/alice").isEmpty(); }, 120))
        << filesBelow(world.storage() + "/trash/alice").join(", ").toStdString() << traceText().toStdString();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(ranWith(before, "--deletefrom-trash"));
    EXPECT_TRUE(QFileInfo::exists(world.stored("alice", "Docs/kept.txt")));
}

// Ticked rows of a server search restore through the restore run: the files equal the storage's
// byte for byte, and a row left unticked is not restored.
TEST_F(SearchPanelActions, TickedRowsOfAServerSearchRestoreByteForByte) {
    for (const bool orka : {false, true}) {
        SCOPED_TRACE(orka ? "orka" : "classic");
        if (shell) {
            dropShell();
            windows.searchPanel = nullptr;
        }
        logInAs(orka);
        const QStringList ticked{"/Found/large.bin", QString::fromUtf8("/Found/sub dir/grüße.txt")};
        store(ticked.at(0), randomBytes(3 << 20));
        store(ticked.at(1), "grüße");
        store("/Found/unticked.txt", "left");
        ASSERT_TRUE(idle());
        ASSERT_TRUE(searchBelow("/Found"));
        ASSERT_EQ(panel().model().rowCount(), 3) << panel().model().countLine().toStdString();
        tick(ticked);
        windows.calls.clear();
        act(SearchPanel::Action::Kind::Restore);
        EXPECT_FALSE(panel().state().visible);
        ASSERT_TRUE(windows.calls.contains("chooseRestoreFolder")) << windows.calls.join('\n').toStdString();

        const QString target = world.path(orka ? "restore/orka" : "restore/classic");
        ASSERT_TRUE(QDir().mkpath(target));
        shell->openPanelForRestoreDidEnd(target);
        TwoEngineRun* run = shell->interactiveRunHost().run();
        ASSERT_TRUE(run && run->isRestore());
        QSignalSpy finished(run, &TwoEngineRun::finished);
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();
        // The panel the rows were picked in comes back in place of the restored sheet.
        EXPECT_TRUE(panel().state().visible);
        EXPECT_TRUE(std::none_of(windows.sheets.cbegin(), windows.sheets.cend(),
                                 [](const SheetRequest& sheet) { return sheet.context == "Restore"; }));
        // A file restores by its name into the chosen folder on a classic account, below its
        // account path on an Orka one.
        QStringList expected;
        for (const QString& path : ticked) {
            const QString restoredAs = orka ? path : "/" + QFileInfo(path).fileName();
            expected << restoredAs;
            QFile restored(target + restoredAs);
            QFile stored(world.stored("alice", path.mid(1)));
            ASSERT_TRUE(restored.open(QIODevice::ReadOnly)) << filesBelow(target).join(", ").toStdString();
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
            EXPECT_EQ(restored.readAll(), stored.readAll()) << path.toStdString();
        }
        expected.sort();
        EXPECT_EQ(filesBelow(target), expected);
    }
}

} // namespace
