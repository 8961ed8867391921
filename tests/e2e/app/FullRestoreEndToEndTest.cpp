// A large fixture backed up and restored through the application's core against the stand-in
// world, for each kind of account: what comes back, and the engines' command lines, row by row.
#include "DaemonWorld.h"
#include "DisconnectServices.h"
#include "InteractiveRestoreFixture.h"
#include "ProxyController.h"
#include "TSUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace InteractiveRuns;

// The restore rows of the engines' tables, option by option: engine one or two, on its first list
// or a handed-over one, from the tree or the search panel, with the folder line of the list.
struct Row {
    int engine;
    bool firstStart;
    bool fromSearchPanel;
    QString folderLine;
};

class FullRestore : public EachRestore {
protected:
    QStringList restoreRow(const Row& row, const QString& target) const {
        const Variant variant = GetParam();
        const auto path = [this](const QString& key) { return shell->runFilePath(key); };
        const QString letter = row.engine == 1 ? "A" : "B";
        const QString errlog = "--errlog-from=" + path(QString("Engine%1ErrorPath").arg(row.engine));
        const QString files = "--files-from=" + path("Source" + letter + "FilePath");
        const QString cancel = "--chk-cancel=" + path("RSyncCancelFilePath");
        if (variant.orka) {
            const QString source =
                row.fromSearchPanel ? "alice@127.0.0.1::tessary///" : "alice@127.0.0.1::tessary/";
            QStringList arguments{
                "--relative", "--add-progress", "--xml-output", errlog, "--temp=" + path("UserFolder"),
                "--port=443"};
            if (!row.firstStart || variant.privateKey)
                arguments << "--timeout=900";
            arguments << ProxyController::initWithProxyDetailsFilePath(path("ProxySetting")).proxyArgument();
            if (variant.privateKey)
                arguments << "--pvt-key=" + path("InteractiveBackupFolderPath") + "/tskey.txt";
            return arguments + QStringList{cancel, files, source, target};
        }
        const QString host = variant.tunnel ? "localhost" : "127.0.0.1";
        QString source = "alice@" + host + "::tessary" + row.folderLine;
        if (row.fromSearchPanel)
            source = "alice@" + host + "::tessary/" + row.folderLine + "/";
        else if (variant.tunnel && !row.firstStart)
            source += "/";
        QStringList arguments{"--compress",
                              "-v",
                              "-t",
                              "--timeout=900",
                              "--port=" + TSLocalizedString(variant.tunnel ? "SSLPort" : "NonSSLPort"),
                              errlog,
                              "--progress",
                              "--block-size=30720",
                              files};
        if (!row.firstStart || row.engine == 1)
            arguments << cancel;
        return arguments + QStringList{source, target};
    }

    // Every engine run since the given one equals the row of its engine and start, for one of the
    // folder lines its list may have; the engine of a run is told by its list's option. The tools
    // run inside the chosen folder, held open, so their target is "." (what arrives there is
    // checked byte for byte).
    void expectRestoreRows(qsizetype since, bool fromSearchPanel, const QStringList& folderLines) const {
        const QString target = QStringLiteral(".");
        bool started[2] = {false, false};
        for (const QStringList& arguments : engineRuns(since)) {
            const int engine =
                arguments.contains("--files-from=" + shell->runFilePath("SourceBFilePath")) ? 2 : 1;
            const bool firstStart = !started[engine - 1];
            started[engine - 1] = true;
            const bool matches =
                std::any_of(folderLines.cbegin(), folderLines.cend(), [&](const QString& line) {
                    return arguments == restoreRow({engine, firstStart, fromSearchPanel, line}, target);
                });
            EXPECT_TRUE(matches) << "engine " << engine << (firstStart ? " first start: " : " load sharing: ")
                                 << arguments.join(' ').toStdString() << "\nexpected e.g. "
                                 << restoreRow({engine, firstStart, fromSearchPanel, folderLines.first()},
                                               target)
                                        .join(' ')
                                        .toStdString();
        }
    }

    // Waits for the run's end; false when it did not come.
    bool runToTheEnd(TwoEngineRun* run, int seconds) {
        QSignalSpy finished(run, &TwoEngineRun::finished);
        return waitFor([&] { return finished.count() > 0; }, seconds);
    }
};

// A folder of 2,000 entries, files in two further folders, names with blanks and non-ASCII, an
// empty file, empty folders at three depths and a 50 MB file are backed up, then restored into empty folders:
// from the tree as a whole, byte for byte, and as files picked in the search panel; each engine run is its
// row of the tables, on the first list and on a handed-over one, and the key file goes with the run.
TEST_P(FullRestore, TheFixtureComesBackByteForByteFromTheTreeAndTheSearchPanel) {
    const Variant variant = GetParam();
    if (variant.tunnel && QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    logIn(variant);
    const QString fixture = world.path("home/alice/Fix");
    for (int index = 0; index < 2000; ++index)
        world.makeFile(QString("home/alice/Fix/many/entry %1.txt").arg(index), randomBytes(8 + index % 64));
    const QString first = world.makeFile("home/alice/Fix/first folder/with blanks ü.txt", "first folder");
    const QString second = world.makeFile("home/alice/Fix/zweite Mappe/日本 é.txt", "second folder");
    world.makeFile("home/alice/Fix/zweite Mappe/empty.bin", "");
    for (const char* empty : {"empty top", "first folder/empty middle", "zweite Mappe/a/b/empty deep"})
        ASSERT_TRUE(QDir().mkpath(fixture + "/" + empty));
    const QByteArray pattern = randomBytes(1 << 20);
    QByteArray large;
    for (int megabyte = 0; megabyte < 50; ++megabyte)
        large += pattern;
    world.makeFile("home/alice/Fix/large.bin", large);
    large.clear();
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    // Account paths as the backup stored them; a restore run forgets the backup's folder.
    const QString accountPath = accountPathOf(fixture);
    const QStringList files{accountPathOf(first), accountPathOf(second),
                            accountPathOf(fixture + "/zweite Mappe/empty.bin")};

    const QString target = world.path("restore/tree");
    ASSERT_TRUE(QDir().mkpath(target));
    qsizetype runsBefore = world.toolRuns().size();
    TwoEngineRun* run = restore(accountPath, target);
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(runToTheEnd(run, 300)) << traceText().toStdString();
    EXPECT_EQ(checksumsOf(target + accountPath), checksumsOf(fixture));
    EXPECT_EQ(foldersUnder(target + accountPath), foldersUnder(fixture)) << "empty folders come back too";
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    EXPECT_TRUE(sessionText().contains("Number of files considered for restore: 2004  file(s)"))
        << sessionText().toStdString();
    // The classic tool names no file it brought back; the Orka tool names each.
    if (variant.orka) {
        EXPECT_EQ(sessionText().count("[Full Restore] Restored file: "), 2004);
        EXPECT_TRUE(sessionText().contains("Number of files restored: 2004  file(s)"));
    }
    ASSERT_GE(engineRuns(runsBefore).size(), 4) << "both engines take a handed-over list too";
    expectRestoreRows(runsBefore, false, {variant.orka ? "/" : ""});
    EXPECT_FALSE(QFileInfo::exists(shell->runFilePath("InteractiveBackupFolderPath") + "/tskey.txt"));

    // Three files of two folders: a list holds the names of one folder only, so the third name
    // waits for an engine's second list.
    const QString picked = world.path("restore/picked");
    ASSERT_TRUE(QDir().mkpath(picked));
    runsBefore = world.toolRuns().size();
    for (const QString& file : files)
        TSUtility::setRemoteDirectoryState("not directory", file);
    ASSERT_TRUE(shell->OnRestoreButton(files, true));
    shell->openPanelForRestoreDidEnd(picked);
    // Through the tunnel the restore starts once the tunnel has started: its first tool tells.
    ASSERT_TRUE(waitFor([&] { return world.toolRuns().size() > runsBefore; }, 60));
    run = shell->interactiveRunHost().run();
    ASSERT_TRUE(run && run->isRestore());
    ASSERT_TRUE(runToTheEnd(run, 120)) << traceText().toStdString();
    for (const QString& file : files) {
        const QString local = fixture + file.mid(accountPath.size());
        const QString restored = picked + "/" + (variant.orka ? file.mid(1) : QFileInfo(file).fileName());
        EXPECT_EQ(fileContents(restored), fileContents(local)) << restored.toStdString();
        EXPECT_TRUE(QFileInfo(restored).isFile()) << restored.toStdString();
    }
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    EXPECT_EQ(engineRuns(runsBefore).size(), 3);
    expectRestoreRows(runsBefore, true,
                      variant.orka
                          ? QStringList{"/"}
                          : QStringList{QFileInfo(files.at(0)).path(), QFileInfo(files.at(1)).path()});
    // The search panel the files were picked in is back; once it closes, no job is left.
    static_cast<DisconnectServices*>(shell)->closeSearchPanel();
    EXPECT_FALSE(shell->isJobsInProgress());
}

const Variant kFullVariants[] = {
    {"Classic", false, false, false},
    {"ClassicThroughTheTunnel", false, true, false},
    {"Orka", true, false, false},
    {"OrkaWithAPrivateKey", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FullRestore, testing::ValuesIn(kFullVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

} // namespace
