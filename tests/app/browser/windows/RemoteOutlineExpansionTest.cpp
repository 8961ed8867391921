#include "LoggedInShell.h"
#include "RemoteTreeModel.h"
#include "TSOutlineView.h"
#include "TSUtility.h"

#include <gtest/gtest.h>

namespace {

QVariant learntEntry(const QString& parent, const QString& name, bool folder) {
    TSUtility::setDirNode(folder ? "d" : "-", "1", name, parent);
    return QVariantMap{{"filePath", name}, {"fileSize", "1"}};
}

// The main window's remote outline tells its model which rows are open and opens the rows the
// model asks for: after a Refresh the folder opens again, and a row that was open under it opens
// once its listing has come.
TEST(RemoteOutlineExpansion, ARefreshedFolderAndTheRowsOpenUnderItOpenAgainInTheMainWindow) {
    RemoteTreeModel model;
    LoggedInShell shell("norvane", false, false);
    shell.main().showRemoteTree(model);
    const TSOutlineView& outline = *shell.main().remoteOutline();
    const auto row = [&model](const QString& path) { return model.indexOfNode(model.nodeAtPath(path)); };
    model.setRootListing({learntEntry("/", "Docs", true)});
    model.setChildrenOfPath("/Docs",
                            {learntEntry("/Docs", "Sub", true), learntEntry("/Docs", "a.txt", false)});
    model.setChildrenOfPath("/Docs/Sub", {learntEntry("/Docs/Sub", "s.txt", false)});
    shell.main().remoteOutline()->expand(row("/Docs"));
    shell.main().remoteOutline()->expand(row("/Docs/Sub"));

    model.setChildrenOfPath("/Docs",
                            {learntEntry("/Docs", "Sub", true), learntEntry("/Docs", "b.txt", false)}, true);
    EXPECT_TRUE(outline.isExpanded(row("/Docs")));
    EXPECT_FALSE(outline.isExpanded(row("/Docs/Sub"))) << "not before its rows have come";
    model.setChildrenOfPath("/Docs/Sub", {learntEntry("/Docs/Sub", "t.txt", false)});
    EXPECT_TRUE(outline.isExpanded(row("/Docs/Sub")));

    shell.main().remoteOutline()->collapse(row("/Docs/Sub"));
    model.setChildrenOfPath("/Docs", {learntEntry("/Docs", "Sub", true)}, true);
    model.setChildrenOfPath("/Docs/Sub", {learntEntry("/Docs/Sub", "t.txt", false)});
    EXPECT_TRUE(outline.isExpanded(row("/Docs")));
    EXPECT_FALSE(outline.isExpanded(row("/Docs/Sub"))) << "a row closed before the refresh stays closed";
}

// A folder opened while a backup runs is not listed then: its row closes rather than showing the
// folder empty, and opening it again asks for its listing again.
TEST(RemoteOutlineExpansion, AFolderWhoseListingDidNotComeClosesAndIsAskedForAgain) {
    LoggedInShell shell("norvane", false, false);
    shell.controller->session().gQuotaServerName = "quota.example";
    shell.controller->flags().backupRunning = true;
    TSOutlineView& outline = *shell.main().remoteOutline();
    auto& model = *qobject_cast<RemoteTreeModel*>(outline.model());
    model.setRootListing({learntEntry("/", "Docs", true)});
    const QModelIndex docs = model.indexOfNode(model.nodeAtPath("/Docs"));
    int asked = 0;
    QObject::connect(&model, &RemoteTreeModel::childrenWanted, &model, [&asked] { ++asked; });

    for (int opening = 1; opening <= 2; ++opening) {
        outline.expand(docs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked == opening && !outline.isExpanded(docs); },
                                    TestTime::scaled(5000)))
            << "opening " << opening << " asked " << asked << " times in all";
        // The view lays the closed row out again without asking for it.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, opening);
    }
    EXPECT_EQ(model.rowCount(docs), 0);
}

} // namespace
