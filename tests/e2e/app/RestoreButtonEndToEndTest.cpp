// The toolbar's Restore button and the File menu's item, driven through the application's core with
// a recording window port: the rows ticked in the account's tree are what the folder chooser's
// answer restores, and a chooser cancelled starts nothing at all.
#include "DisconnectServices.h"
#include "InteractiveBackupFixture.h"
#include "LifecycleServices.h"
#include "QuotaFile.h"
#include "RemoteBrowser.h"
#include "RemoteTreeModel.h"
#include "TSUtility.h"
#include "TestTime.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace InteractiveRuns;

class RestoreButton : public InteractiveBackup {
protected:
    void SetUp() override {
        InteractiveBackup::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeBytes(world.stored("alice", "Docs/letter ü.txt"), "the letter");
        writeBytes(world.stored("alice", "Docs/Inner/deep.txt"), "deep");
        writeBytes(world.stored("alice", "Other/not ticked.txt"), "left on the account");
        logIn({"classic", false, false, false});
        ASSERT_NE(windows.remoteTree, nullptr);
        // The account has room left, as a login would have stored: a classic listing of a
        // used-up account warns with a sheet of its own.
        QuotaFile(shell->pathForApplicationFile(NorvaneforMacController::kUserDetailsPath)).store(100, 10);
        // The tree is listed through the account service.
        const QString service = QString("127.0.0.1:%1").arg(world.httpsPort());
        shell->session().gQuotaServerName = service;
        shell->session().gWebDAVServerName = service;
        static_cast<LifecycleServices*>(shell)->fetchFilesFromServer("/");
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree().indexOfNode(tree().nodeAtPath("/Docs")).isValid(); },
                                    TestTime::scaled(60000)));
        target = world.path("restore/target");
        ASSERT_TRUE(QDir().mkpath(target));
    }

    RemoteTreeModel& tree() { return *windows.remoteTree; }

    void tick(const QString& path) {
        const QModelIndex row = tree().indexOfNode(tree().nodeAtPath(path));
        ASSERT_TRUE(tree().setData(row.siblingAtColumn(RemoteTreeModel::CheckColumn), Qt::Checked,
                                   Qt::CheckStateRole));
    }

    QString target;
};

TEST_F(RestoreButton, TheChosenFolderGetsTheTickedRowsAndACancelStartsNothing) {
    tick("/Docs");
    const struct {
        const char* name;
        std::function<void()> press;
        bool searchPanelBack;
    } cancels[] = {
        {"the tree's rows", [&] { shell->performAction("onRestore:"); }, false},
        {"the search panel's rows",
         [&] { shell->remoteBrowser().executeRestorezForSearchedItems({"/Docs/letter ü.txt"}); }, true},
    };
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.name);
        windows.calls.clear();
        windows.searchPanel = nullptr;
        const qsizetype runsBefore = world.toolRuns().size();
        c.press();
        ASSERT_EQ(windows.calls.count("chooseRestoreFolder"), 1) << windows.calls.join('\n').toStdString();
        shell->openPanelForRestoreDidEnd({});
        EXPECT_EQ(windows.calls.filter("Progress").size(), 0) << windows.calls.join('\n').toStdString();
        EXPECT_TRUE(windows.sheets.isEmpty()) << windows.sheets.value(0).text.toStdString();
        EXPECT_EQ(shell->interactiveRunHost().run(), nullptr);
        EXPECT_EQ(world.toolRuns().size(), runsBefore) << "no enumeration and no engine";
        EXPECT_EQ(windows.searchPanel != nullptr, c.searchPanelBack);
        static_cast<DisconnectServices*>(shell)->closeSearchPanel();
        EXPECT_FALSE(shell->isJobsInProgress());
    }

    windows.calls.clear();
    shell->performAction("onRestore:");
    ASSERT_EQ(windows.calls.count("chooseRestoreFolder"), 1);
    shell->openPanelForRestoreDidEnd(target);
    TwoEngineRun* run = shell->interactiveRunHost().run();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isRestore());
    EXPECT_EQ(windows.globalTitle, "Restore is in progress...");
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    EXPECT_TRUE(sessionText().contains(QRegularExpression("Contents of the Restore set: /Docs *\n")))
        << sessionText().toStdString();
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    EXPECT_EQ(fileContents(target + "/Docs/letter ü.txt"), "the letter");
    EXPECT_EQ(fileContents(target + "/Docs/Inner/deep.txt"), "deep");
    EXPECT_FALSE(QFileInfo::exists(target + "/Other")) << "an unticked row is not restored";
}

// With nothing ticked the button asks for a pick and shows no chooser.
TEST_F(RestoreButton, NothingTickedAsksForAPick) {
    shell->performAction("onRestore:");
    EXPECT_FALSE(windows.calls.contains("chooseRestoreFolder"));
    ASSERT_EQ(windows.sheets.size(), 1) << windows.sheets.value(0).text.toStdString();
    EXPECT_EQ(windows.sheets.first().text, "Select the file(s)/folder(s) for restore.");
}

// A list of the run gone before an engine took it: its files are not restored, the list after it
// is, and the run says it could not be completed instead of "Restore completed".
class RestoreListGone : public InteractiveBackup {};

TEST_F(RestoreListGone, TheRestoreIsNotCompleted) {
    // Four lists, two of 950 names and two of one: the engines, slowed down by the link, are on
    // the first two while the third goes.
    for (int index = 0; index < 1902; ++index)
        writeBytes(world.stored("alice", QString("Many/file %1.txt").arg(index, 4, 10, QChar('0'))),
                   QByteArray(64, 'm'));
    logIn({"orka", true, false, false}, 8);
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    TSUtility::setRemoteDirectoryState("directory", "/Many");
    ASSERT_TRUE(shell->OnRestoreButton({"/Many"}, false));
    shell->openPanelForRestoreDidEnd(target);
    TwoEngineRun* run = shell->interactiveRunHost().run();
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return run->listsWritten() == 4; }, 60)) << traceText().toStdString();
    ASSERT_EQ(run->listsStarted(), 2) << "the engines are still on their first lists";
    ASSERT_TRUE(QFile::remove(run->listFiles().listPath(2)));
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    const QString session = sessionText();
    EXPECT_TRUE(session.contains("Restore could not be completed")) << session.toStdString();
    EXPECT_FALSE(session.contains("Restore completed")) << session.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + "/Many/file 1900.txt")) << "the missing list's file";
    EXPECT_EQ(fileContents(target + "/Many/file 1901.txt"), QByteArray(64, 'm')) << "the last list's file";
}

} // namespace
