// The application's restore button, driven headless through its core against the stand-in world:
// what a backup stored is restored into an empty folder on the shared two-engine run, names the
// server must never give are refused, and a cancel stops both engines.
#include "DaemonWorld.h"
#include "InteractiveBackupFixture.h"
#include "ProxyController.h"
#include "TSUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <unistd.h>

namespace {

using namespace InteractiveRuns;

// Every file under the folder with its bytes, by its path inside it; folders with a trailing "/".
QMap<QString, QByteArray> treeOf(const QString& folder) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString inside = path.mid(folder.size() + 1);
        if (it.fileInfo().isDir())
            tree.insert(inside + "/", {});
        else
            tree.insert(inside, fileContents(path));
    }
    return tree;
}

class EachRestore : public InteractiveBackup, public testing::WithParamInterface<Variant> {
protected:
    // The account path a local path was backed up to.
    QString accountPathOf(const QString& path) const {
        const QString folder = shell->interactiveRun().mFolderNameForMultiplePCBackup;
        return folder.isEmpty() ? path : "/" + folder + path;
    }

    // The restore button on the remote folder the tree listed, the folder chosen; the run started.
    // A folder unless told it is a file, as the tree's listing taught.
    TwoEngineRun* restore(const QString& accountPath, const QString& target, bool isFolder = true) {
        TSUtility::setRemoteDirectoryState(isFolder ? "directory" : "not directory", accountPath);
        if (!shell->OnRestoreButton({accountPath}, false))
            return nullptr;
        shell->openPanelForRestoreDidEnd(target);
        TwoEngineRun* run = shell->interactiveRunHost().run();
        return run && run->isRestore() ? run : nullptr;
    }

    // Backs the fixture up and waits for the run's end.
    bool backUpFixture(const QString& fixture) {
        TwoEngineRun* run = backUp({fixture});
        if (!run)
            return false;
        QSignalSpy finished(run, &TwoEngineRun::finished);
        return waitFor([&] { return finished.count() > 0; }, 120);
    }

    QString sessionText() const {
        return tessaryExtension::loadStringFromFile(shell->interactiveRun().mSessionFilePath);
    }
};

// A fixture of nested folders, blanks and non-ASCII names, an empty file and a file of a few MB
// is backed up and restored into an empty folder: the restored tree is the fixture byte for byte,
// and engine one restores the one list with the restore's own command line.
TEST_P(EachRestore, ARestoredFolderEqualsWhatWasBackedUp) {
    const Variant variant = GetParam();
    logIn(variant);
    const QString fixture = world.path("home/alice/Fix");
    world.makeFile("home/alice/Fix/empty.bin", "");
    world.makeFile("home/alice/Fix/with blanks/non-ascii äöü 日本.txt", "grüße");
    world.makeFile("home/alice/Fix/large.bin", randomBytes(3 << 20));
    for (int index = 0; index < 300; ++index)
        world.makeFile(QString("home/alice/Fix/many/n%1/file %2.txt").arg(index % 5).arg(index),
                       randomBytes(16 + index));
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const qsizetype runsBefore = world.toolRuns().size();

    const QString accountPath = accountPathOf(fixture);
    TwoEngineRun* run = restore(accountPath, target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    EXPECT_EQ(treeOf(target + accountPath), treeOf(fixture));
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    const QList<QStringList> toolRuns = engineRuns(runsBefore);
    ASSERT_EQ(toolRuns.size(), 2) << "the folder's names are dealt to both engines";
    const auto path = [this](const QString& key) { return shell->runFilePath(key); };
    for (const int engine : {1, 2}) {
        SCOPED_TRACE(engine);
        const QString letter = engine == 1 ? "A" : "B";
        const QString errlog = "--errlog-from=" + path(QString("Engine%1ErrorPath").arg(engine));
        const QString files = "--files-from=" + path("Source" + letter + "FilePath");
        const QString cancel = "--chk-cancel=" + path("RSyncCancelFilePath");
        QStringList expected =
            variant.orka ? QStringList{"--relative",
                                       "--add-progress",
                                       "--xml-output",
                                       errlog,
                                       "--temp=" + path("UserFolder"),
                                       "--port=443",
                                       "--timeout=900",
                                       ProxyController::initWithProxyDetailsFilePath(path("ProxySetting"))
                                           .proxyArgument(),
                                       "--pvt-key=" + path("InteractiveBackupFolderPath") + "/tskey.txt",
                                       cancel,
                                       files,
                                       "alice@127.0.0.1::tessary/",
                                       target}
                         : QStringList{"--compress",
                                       "-v",
                                       "-t",
                                       "--timeout=900",
                                       "--port=" + TSLocalizedString("NonSSLPort"),
                                       errlog,
                                       "--progress",
                                       "--block-size=30720",
                                       files,
                                       cancel,
                                       "alice@127.0.0.1::tessary",
                                       target};
        // Only engine one of a classic restore watches the cancel file on its first list.
        if (!variant.orka && engine == 2)
            expected.removeAll(cancel);
        const auto started =
            std::find_if(toolRuns.cbegin(), toolRuns.cend(),
                         [&](const QStringList& arguments) { return arguments.contains(files); });
        ASSERT_NE(started, toolRuns.cend());
        EXPECT_EQ(*started, expected);
    }
    EXPECT_FALSE(QFileInfo::exists(path("InteractiveBackupFolderPath") + "/tskey.txt"));
    EXPECT_FALSE(shell->isJobsInProgress());
}

// One file picked in the tree gives one list, which engine one alone restores: a classic engine
// from the file's folder into the chosen one, an Orka engine under the file's whole path.
TEST_P(EachRestore, OnePickedFileIsOneListOfEngineOne) {
    const Variant variant = GetParam();
    logIn(variant);
    const QString file = world.makeFile("home/alice/Fix/one file ü.txt", "the one file");
    world.makeFile("home/alice/Fix/other.txt", "not picked");
    ASSERT_TRUE(backUpFixture(world.path("home/alice/Fix"))) << traceText().toStdString();
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const qsizetype runsBefore = world.toolRuns().size();

    const QString accountPath = accountPathOf(file);
    TwoEngineRun* run = restore(accountPath, target, false);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();

    const QString restored = variant.orka ? accountPath.mid(1) : QFileInfo(file).fileName();
    EXPECT_EQ(treeOf(target).keys().filter(QRegularExpression("[^/]$")), QStringList{restored});
    EXPECT_EQ(fileContents(target + "/" + restored), "the one file");
    const QList<QStringList> toolRuns = engineRuns(runsBefore);
    ASSERT_EQ(toolRuns.size(), 1);
    EXPECT_TRUE(toolRuns.first().contains("--files-from=" + shell->runFilePath("SourceAFilePath")));
    EXPECT_TRUE(sessionText().contains("Restore completed"));
}

// The server answers the folder's enumeration with names that climb out of the chosen folder or
// split a list line: none of them is restored, the tree around the chosen folder is unchanged,
// each is named in the session log, and the run never reports success.
TEST_P(EachRestore, HostileNamesAreRefusedAndTheRestoreIsNotCompleted) {
    const Variant variant = GetParam();
    logIn(variant);
    const QString fixture = world.path("home/alice/Fix");
    world.makeFile("home/alice/Fix/a.txt", "a");
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    QVariantMap account = variant.orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
    if (variant.privateKey)
        account.insert("privateKey", kPrivateKey);
    account.insert("enumerationHostileNames", true);
    world.putAccount("alice", account);
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    world.makeFile("restore/beside.txt", "beside");
    // The chosen folder's parent, without what is inside the chosen folder.
    const auto aroundTarget = [this] {
        QMap<QString, QByteArray> tree = treeOf(world.path("restore"));
        tree.removeIf(
            [](const auto& entry) { return entry.key().startsWith("target/") && entry.key() != "target/"; });
        return tree;
    };
    const QMap<QString, QByteArray> around = aroundTarget();
    const QMap<QString, QByteArray> home = treeOf(world.path("home/alice"));

    TwoEngineRun* run = restore(accountPathOf(fixture), target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 120)) << traceText().toStdString();

    EXPECT_EQ(aroundTarget(), around);
    EXPECT_EQ(treeOf(world.path("home/alice")), home);
    const QString session = sessionText();
    for (const char* name : {"../../x", "/etc/passwd", "."})
        EXPECT_TRUE(session.contains(QString("Unable to restore \"%1\"").arg(name))) << session.toStdString();
    EXPECT_TRUE(session.contains("Restore could not be completed"));
    EXPECT_FALSE(session.contains("Restore completed"));
}

// A folder the account no longer holds cannot be enumerated: the run says it could not restore it.
TEST_P(EachRestore, AFolderThatCannotBeEnumeratedFailsTheRestore) {
    logIn(GetParam());
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    TwoEngineRun* run = restore("/home/alice/Vanished", target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();
    const QString session = sessionText();
    EXPECT_TRUE(session.contains("No items found in '/home/alice/Vanished'")) << session.toStdString();
    EXPECT_TRUE(session.contains("Restore could not be completed"));
    EXPECT_FALSE(session.contains("Restore completed"));
    EXPECT_TRUE(treeOf(target).isEmpty());
}

// A folder chosen that cannot be written into starts nothing: the session and a sheet say why.
TEST_P(EachRestore, AnUnwritableFolderStartsNothing) {
    logIn(GetParam());
    const struct {
        const char* name;
        QString target;
        QFile::Permissions permissions;
    } cases[] = {
        {"a folder without write permission", world.path("restore/locked"),
         QFile::ReadOwner | QFile::ExeOwner},
        {"a file, not a folder", world.makeFile("restore/plain.txt", "x"),
         QFile::ReadOwner | QFile::WriteOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!QFileInfo(c.target).isFile())
            QDir().mkpath(c.target);
        QFile::setPermissions(c.target, c.permissions);
        if (QFileInfo(c.target).isDir() && ::access(QFile::encodeName(c.target).constData(), W_OK) == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": this user writes into any folder\n";
            continue;
        }
        windows.sheets.clear();
        const qsizetype runsBefore = world.toolRuns().size();
        ASSERT_TRUE(shell->OnRestoreButton({"/home/alice/Fix"}, false));
        shell->openPanelForRestoreDidEnd(c.target);
        // The login's own queries may still come in; no enumeration and no engine may.
        for (const QStringList& arguments : world.toolRuns().mid(runsBefore))
            EXPECT_TRUE(arguments.filter(QRegularExpression("^(--search|-r|--files-from=.*)$")).isEmpty())
                << arguments.join(' ').toStdString();
        EXPECT_TRUE(sessionText().contains("The destination folder selected does not have write permission"));
        ASSERT_EQ(windows.sheets.size(), 1);
        EXPECT_EQ(windows.sheets.first().context, "Permission denied!");
        EXPECT_FALSE(shell->isJobsInProgress());
    }
}

// Nothing picked: a sheet asks for a pick, and no folder is asked for.
TEST_F(EachRestore, AnEmptyRestoreSetAsksForAPick) {
    logIn({"classic", false, false, false});
    EXPECT_FALSE(shell->OnRestoreButton({}, false));
    ASSERT_EQ(windows.sheets.size(), 1);
    EXPECT_EQ(windows.sheets.first().text, "Select the file(s)/folder(s) for restore.");
    EXPECT_FALSE(shell->isJobsInProgress());
}

// A cancel while both engines restore: both tools end at once, the run ends as cancelled with one
// "Restore canceled!" sheet, and the key file goes with the run.
TEST_F(EachRestore, ACancelStopsBothEnginesAndSaysSoOnce) {
    const Variant variant{"orka with a private key", true, false, true};
    logIn(variant);
    const QString fixture = world.path("home/alice/Fix");
    for (int index = 0; index < 200; ++index)
        world.makeFile(QString("home/alice/Fix/part %1/piece %2.bin").arg(index % 4).arg(index),
                       randomBytes(64 << 10));
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    QVariantMap account = world.orkaAccount(kPassword);
    account.insert("privateKey", kPrivateKey);
    account.insert("linkRateKBps", 256);
    world.putAccount("alice", account);
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));

    TwoEngineRun* run = restore(accountPathOf(fixture), target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
        << traceText().toStdString();
    const QString keyFile = shell->runFilePath("InteractiveBackupFolderPath") + "/tskey.txt";
    EXPECT_TRUE(QFileInfo::exists(keyFile));
    shell->CancelBackupProcess();
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 5));
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 30));
    EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Cancelled);
    const qsizetype cancelSheets =
        std::count_if(windows.sheets.cbegin(), windows.sheets.cend(),
                      [](const SheetRequest& sheet) { return sheet.context == "Restore canceled"; });
    EXPECT_EQ(cancelSheets, 1);
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    EXPECT_FALSE(sessionText().contains("Restore completed"));
    EXPECT_FALSE(shell->isJobsInProgress());
}

// A full local disk stops a restore at once: the message names the file that could not be
// written, nothing is retried, and the restore could not be completed, with no cancel alert, as
// the user cancelled nothing.
TEST_F(EachRestore, AFullDiskStopsTheRestore) {
    const Variant variant{"orka", true, false, false};
    logIn(variant);
    const QString file = world.makeFile("home/alice/Fix/large.bin", randomBytes(8 << 20));
    ASSERT_TRUE(backUpFixture(QFileInfo(file).path())) << traceText().toStdString();
    // The backup's record goes up after the backup's end: it must not take the restore's fault.
    ASSERT_TRUE(waitFor(
        [&] {
            return transferProcessesOf(world).isEmpty() &&
                   std::any_of(world.toolRuns().cbegin(), world.toolRuns().cend(),
                               [](const QStringList& run) {
                                   return !run.filter("backup_restore_logs_do_not_delete").isEmpty();
                               });
        },
        30));
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString unwritten = target + accountPathOf(file);
    // The tool tells of the full disk as a warning and goes on, slowly enough that a run that
    // does not stop is still sending long after.
    QVariantMap account = world.orkaAccount(kPassword);
    account.insert("linkRateKBps", 256);
    account.insert("fault",
                   QString("nvorka: write failed on [%1]: No space left on device (28)").arg(unwritten));
    account.insert("faultCount", 1);
    account.insert("faultExitCode", 0);
    world.putAccount("alice", account);
    const qsizetype runsBefore = world.toolRuns().size();

    TwoEngineRun* run = restore(accountPathOf(file), target, false);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 20)) << traceText().toStdString();
    EXPECT_NE(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Completed);
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 5));
    EXPECT_EQ(engineRuns(runsBefore).size(), 1) << "no retry";
    EXPECT_LT(QFileInfo(unwritten).size(), 8 << 20);
    const QString session = sessionText();
    EXPECT_EQ(session.count(
                  QString("Unable to continue restore [%1], Reason: Insufficient disk space").arg(unwritten)),
              1)
        << unwritten.toStdString() << "\n"
        << session.toStdString();
    EXPECT_TRUE(session.contains("Restore could not be completed")) << session.toStdString();
    for (const char* claim : {"Restore completed", "Retrying...", "canceled by user"})
        EXPECT_FALSE(session.contains(claim)) << claim << "\n" << session.toStdString();
    EXPECT_TRUE(std::none_of(windows.sheets.cbegin(), windows.sheets.cend(),
                             [](const SheetRequest& sheet) { return sheet.context == "Restore canceled"; }));
    EXPECT_FALSE(shell->isJobsInProgress());
}

const Variant kRestoreVariants[] = {
    {"Classic", false, false, false},
    {"OrkaWithAPrivateKey", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EachRestore, testing::ValuesIn(kRestoreVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

} // namespace
