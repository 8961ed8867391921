// The application's restore button, driven headless through its core against the stand-in world:
// what a backup stored is restored into an empty folder on the shared two-engine run, names the
// server must never give are refused, and a cancel stops both engines.
#include "DaemonWorld.h"
#include "InteractiveRestoreFixture.h"
#include "TSUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace {

using namespace InteractiveRuns;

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
    // The engine's record of the file is what the run counts as restored.
    EXPECT_TRUE(sessionText().contains("Number of files restored: 1  file(s)"))
        << sessionText().toStdString();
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
        QString target = c.target;
        // The administrator writes into any folder but one on a read-only mount.
        if (QFileInfo(target).isDir() && ::access(QFile::encodeName(target).constData(), W_OK) == 0)
            target = QStringLiteral("/proc/sys");
        if (QFileInfo(target).isDir() && ::access(QFile::encodeName(target).constData(), W_OK) == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": this user writes into any folder\n";
            continue;
        }
        windows.sheets.clear();
        const qsizetype runsBefore = world.toolRuns().size();
        ASSERT_TRUE(shell->OnRestoreButton({"/home/alice/Fix"}, false));
        shell->openPanelForRestoreDidEnd(target);
        // The login's own queries may still come in, and the refused run's record of the case
        // before may go up to the account's log folder late; no enumeration and no engine may.
        for (const QStringList& arguments : world.toolRuns().mid(runsBefore))
            EXPECT_TRUE(arguments.last().contains("::tessary/backup_restore_logs_do_not_delete/") ||
                        arguments.filter(QRegularExpression("^(--search|-r|--files-from=.*)$")).isEmpty())
                << arguments.join(' ').toStdString();
        EXPECT_TRUE(sessionText().contains("The destination folder selected does not have write permission"));
        ASSERT_EQ(windows.sheets.size(), 1);
        EXPECT_EQ(windows.sheets.first().context, "Permission denied!");
        EXPECT_FALSE(shell->isJobsInProgress());
    }
}

// An Orka account keeps two previews beside each image it stored. A restore of the folder brings
// back the images as they were and none of the account's previews, and says it is done in its
// sheet, whose default button shows the folder.
TEST_F(EachRestore, AnOrkaFolderOfImagesComesBackWithoutTheAccountsThumbnails) {
    logIn({"orka", true, false, false});
    const QString fixture = world.path("home/alice/Pictures");
    QMap<QString, QByteArray> images;
    for (const char* name : {"beach.jpg", "sub/cat photo.png"}) {
        images.insert(name, randomBytes(16 << 10));
        world.makeFile(QString("home/alice/Pictures/") + name, images.value(name));
    }
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    const QString accountFolder = accountPathOf(fixture);
    for (const QString& name : images.keys())
        for (const char* suffix : {"_THINT", "_THSML"})
            writeText(world.stored("alice", (accountFolder + "/" + name + suffix).mid(1)), "preview");
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    windows.sheets.clear();

    TwoEngineRun* run = restore(accountFolder, target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();

    QMap<QString, QByteArray> expected;
    for (auto image = images.cbegin(); image != images.cend(); ++image)
        expected.insert(accountFolder.mid(1) + "/" + image.key(), image.value());
    QMap<QString, QByteArray> restoredFiles = treeOf(target);
    restoredFiles.removeIf([](const auto& entry) { return entry.key().endsWith('/'); });
    EXPECT_EQ(restoredFiles, expected);
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    ASSERT_EQ(windows.sheets.size(), 1);
    EXPECT_EQ(windows.sheets.first().context, "Restore");
    EXPECT_EQ(windows.sheets.first().text,
              "Your file(s)/folder(s) has been successfully restored to your computer.");
    EXPECT_EQ(windows.sheets.first().defaultButton, "Show in File Manager");
    EXPECT_FALSE(shell->isJobsInProgress());
}

// A restore's session log names each file it brought back and counts them, and its record in this
// computer's log folder of the account is a restore's.
TEST_F(EachRestore, ARestoresSessionLogNamesAndCountsItsFilesAndItsRecordIsARestores) {
    logIn({"orka", true, false, false});
    const QString fixture = world.path("home/alice/Letters");
    for (const char* name : {"one.txt", "sub/two.txt"})
        world.makeFile(QString("home/alice/Letters/") + name, randomBytes(4096));
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));

    TwoEngineRun* run = restore(accountPathOf(fixture), target);
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();
    ASSERT_TRUE(waitFor([&] { return sessionText().contains("alice has logged out"); }, 60))
        << sessionText().toStdString();

    const QString text = sessionText();
    EXPECT_EQ(text.count(" Restored file: "), 2) << text.toStdString();
    for (const char* line :
         {"Number of files considered for restore: 2  file(s)", "Number of files restored: 2  file(s)"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    const QString logFolder = world.stored(
        "alice", "backup_restore_logs_do_not_delete/" +
                     RunReport::uploadFolderName(shell->interactiveRun().mFolderNameForMultiplePCBackup,
                                                 FolderNameRule::remoteFolderName(ComputerName::name())));
    const auto records = [&] {
        QByteArray all;
        for (const QString& name : QDir(logFolder).entryList({"*.xml"}, QDir::Files))
            all += fileContents(logFolder + "/" + name);
        return all;
    };
    EXPECT_TRUE(waitFor([&] { return records().contains("<optype>Interactive Restore</optype>"); }, 60))
        << records().toStdString();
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

// A picked snapshot root gives way to its children, listed before the restore starts; each is
// restored from the snapshot's own module under its rebuilt "N/..." path, so the restored files
// hold what the snapshot took, not what the account holds now. So are a file and a folder picked
// inside the snapshot.
TEST_F(EachRestore, ASnapshotRootRestoresTheSnapshotsBytes) {
    logIn({"classic", false, false, false});
    const QString fixture = world.path("home/alice/Fix");
    world.makeFile("home/alice/Fix/kept.txt", "as the snapshot took it");
    world.makeFile("home/alice/Fix/sub folder/ü b.txt", "also in the snapshot");
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    QVariantMap account = world.classicAccount(kPassword);
    account.insert("snapshotsEnabled", true);
    world.putAccount("alice", account);
    // The snapshot root is listed by the account service.
    shell->session().gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
    ASSERT_TRUE(world.takeSnapshot("alice", 3));
    writeText(stored(fixture + "/kept.txt"), "changed after the snapshot");
    writeText(stored(fixture + "/later.txt"), "stored after the snapshot");
    // The restore of the set into a new folder, to the run's end; the run may start only once the
    // snapshot root is listed.
    const auto restoreToTheEnd = [&](const QStringList& set, const QString& target) {
        if (!QDir().mkpath(target) || !shell->OnRestoreButton(set, false))
            return false;
        shell->openPanelForRestoreDidEnd(target);
        TwoEngineRun* run = nullptr;
        if (!waitFor(
                [&] {
                    run = shell->interactiveRunHost().run();
                    return run && run->isRestore();
                },
                30))
            return false;
        QSignalSpy finished(run, &TwoEngineRun::finished);
        return waitFor([&] { return finished.count() > 0 || !shell->isJobsInProgress(); }, 120);
    };
    qsizetype runsBefore = world.toolRuns().size();
    const QString target = world.path("restore/target");
    ASSERT_TRUE(restoreToTheEnd({"/BackUp_nightly.3_alice"}, target)) << traceText().toStdString();

    EXPECT_EQ(treeOf(target + fixture), treeOf(fixture));
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    // The session names the snapshot's child the restore put in the root's place, as the tree
    // shows it, not the form the tool is given.
    EXPECT_TRUE(sessionText().contains("Contents of the Restore set: /BackUp_nightly.3_alice/" +
                                       fixture.section('/', 1, 1) + " \n"))
        << sessionText().toStdString();
    const QList<QStringList> toolRuns = world.toolRuns().mid(runsBefore);
    const QString child = "alice@127.0.0.1::tessary3/" + fixture.section('/', 1, 1) + "/";
    EXPECT_TRUE(std::any_of(toolRuns.cbegin(), toolRuns.cend(), [&](const QStringList& arguments) {
        return arguments.contains(child);
    })) << "the snapshot's child is enumerated in the snapshot's module";
    const QList<QStringList> engines = engineRuns(runsBefore);
    ASSERT_FALSE(engines.isEmpty());
    for (const QStringList& arguments : engines)
        EXPECT_TRUE(arguments.contains("alice@127.0.0.1::tessary3")) << arguments.join(' ').toStdString();

    // A file and a folder picked inside the snapshot, as its listing in the tree taught.
    const QString inside = "/BackUp_nightly.3_alice" + fixture;
    TSUtility::setRemoteDirectoryState("not directory", inside + "/kept.txt");
    TSUtility::setRemoteDirectoryState("directory", inside + "/sub folder");
    const QString picked = world.path("restore/picked");
    runsBefore = world.toolRuns().size();
    ASSERT_TRUE(restoreToTheEnd({inside + "/kept.txt", inside + "/sub folder"}, picked))
        << traceText().toStdString();
    EXPECT_EQ(fileContents(picked + "/kept.txt"), "as the snapshot took it");
    EXPECT_EQ(fileContents(picked + fixture + "/sub folder/ü b.txt"), "also in the snapshot");
    EXPECT_TRUE(sessionText().contains("Restore completed")) << sessionText().toStdString();
    EXPECT_TRUE(sessionText().contains("Contents of the Restore set: " + inside + "/kept.txt; " + inside +
                                       "/sub folder \n"))
        << sessionText().toStdString();
    for (const QStringList& arguments : engineRuns(runsBefore))
        EXPECT_FALSE(arguments.filter(QRegularExpression("::tessary3")).isEmpty())
            << arguments.join(' ').toStdString();
}

// A restore that waits for its snapshot root's listing is a job of the session: no other restore
// starts meanwhile. The session ends before the listing comes: the restore never starts.
TEST_F(EachRestore, ARestoreWaitingForItsSnapshotListingIsAJobThatAnEndingSessionDrops) {
    logIn({"classic", false, false, false});
    world.makeFile("home/alice/Fix/a.txt", "a");
    ASSERT_TRUE(backUpFixture(world.path("home/alice/Fix"))) << traceText().toStdString();
    QVariantMap account = world.classicAccount(kPassword);
    account.insert("snapshotsEnabled", true);
    world.putAccount("alice", account);
    shell->session().gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
    ASSERT_TRUE(world.takeSnapshot("alice", 3));
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));
    const qsizetype runsBefore = world.toolRuns().size();

    ASSERT_TRUE(shell->OnRestoreButton({"/BackUp_nightly.3_alice"}, false));
    shell->openPanelForRestoreDidEnd(target);
    EXPECT_TRUE(shell->isJobsInProgress());
    EXPECT_FALSE(shell->OnRestoreButton({"/BackUp_nightly.3_alice"}, false));
    static_cast<DisconnectServices*>(shell)->stopRemoteListing();
    // The listing of the stand-in answers within a second; no enumeration or engine may follow it.
    // The backup's record may still go up meanwhile.
    const auto restoreRuns = [&] {
        const QList<QStringList> runs = world.toolRuns().mid(runsBefore);
        const auto enumerations = std::count_if(runs.cbegin(), runs.cend(), [](const QStringList& arguments) {
            return arguments.contains("-r");
        });
        return enumerations + engineRuns(runsBefore).size();
    };
    EXPECT_FALSE(waitFor([&] { return shell->isJobsInProgress() || restoreRuns() > 0; }, 3));
    EXPECT_TRUE(treeOf(target).isEmpty());
}

// What the tree listed may be gone or changed by the restore, and some names are awkward: a
// picked folder and a picked file removed from the account since, a picked file and files of a
// picked folder that grew or shrank on the account since, names with backslashes, a name of the
// longest length a folder takes, and a plain file whose name ends like a stored version. Each
// comes back byte for byte as the account holds it now or is named as failed in the session log;
// the longest name comes back; the rest is restored, and the run never says it completed what it
// did not restore.
TEST_P(EachRestore, WhatIsGoneOrAwkwardIsRestoredOrNamedAsFailed) {
    const Variant variant = GetParam();
    logIn(variant);
    const QString fixture = world.path("home/alice/Fix");
    const QString plain = world.makeFile("home/alice/Fix/plain.txt", "plain");
    const QString longest =
        world.makeFile("home/alice/Fix/" + QString(251, QChar('l')) + ".txt", "longest name");
    const QStringList awkward = {
        world.makeFile("home/alice/Fix/back\\slash\\name.txt", "backslashes"),
        longest,
        world.makeFile("home/alice/Fix/report.txt_TSVER007", "a plain file, not a version"),
    };
    const QString goneFolder = world.makeFile("home/alice/Fix/gone/inner.txt", "gone").section('/', 0, -2);
    const QString goneFile = world.makeFile("home/alice/Fix/vanished.txt", "vanished");
    const QString grows = world.makeFile("home/alice/Fix/grows.txt", "short");
    const QString shrinks = world.makeFile("home/alice/Fix/shrinks.txt", randomBytes(300000));
    const QString changingFolder =
        world.makeFile("home/alice/Fix/changing/inner grows.bin", "inner").section('/', 0, -2);
    world.makeFile("home/alice/Fix/changing/inner shrinks.bin", randomBytes(200000));
    const QStringList changed{grows, shrinks, changingFolder + "/inner grows.bin",
                              changingFolder + "/inner shrinks.bin"};
    ASSERT_TRUE(backUpFixture(fixture)) << traceText().toStdString();
    // Taken now: a restore run forgets the backup's folder.
    const QString folder = shell->interactiveRun().mFolderNameForMultiplePCBackup;
    const auto accountPath = [&](const QString& local) {
        return folder.isEmpty() ? local : "/" + folder + local;
    };
    const auto storedNow = [&](const QString& local) {
        return world.stored("alice", accountPath(local).mid(1));
    };
    // The tree listed every pick, a file with the size it had then.
    const QStringList folders{goneFolder, changingFolder};
    const QStringList pickedFiles = QStringList{plain, goneFile, grows, shrinks} + awkward;
    QStringList picked;
    for (const QString& local : folders + pickedFiles) {
        const bool isFolder = folders.contains(local);
        TSUtility::setRemoteDirectoryState(isFolder ? "directory" : "not directory", accountPath(local));
        if (!isFolder)
            TSUtility::setRemoteSize(QString::number(QFileInfo(storedNow(local)).size()), accountPath(local));
        picked << accountPath(local);
    }
    ASSERT_TRUE(QDir(stored(goneFolder)).removeRecursively());
    ASSERT_TRUE(QFile::remove(stored(goneFile)));
    // The account's copies change size after the listing, each a way.
    const auto changeSizes = [&](bool growFirst) {
        for (int index = 0; index < changed.size(); ++index) {
            const bool grow = (index % 2 == 0) == growFirst;
            writeText(storedNow(changed.at(index)), grow ? randomBytes(400000 + index) : QByteArray("cut"));
        }
    };
    changeSizes(true);
    const QString target = world.path("restore/target");
    ASSERT_TRUE(QDir().mkpath(target));

    // Where a restore of the picks puts a file: a picked file, classic, into the chosen folder
    // itself; a file of a picked folder, or any Orka file, under its whole account path.
    const auto restoredUnder = [&](const QString& into, const QString& local) {
        const bool pickedItself = pickedFiles.contains(local);
        return into +
               (pickedItself && !variant.orka ? "/" + QFileInfo(local).fileName() : accountPath(local));
    };
    // The restore of the picks into the folder, to its end; its session log.
    const auto restoreToTheEnd = [&](const QStringList& picks,
                                     const QString& into) -> std::optional<QString> {
        if (!shell->OnRestoreButton(picks, false))
            return std::nullopt;
        shell->openPanelForRestoreDidEnd(into);
        TwoEngineRun* run = shell->interactiveRunHost().run();
        if (!run || !run->isRestore())
            return std::nullopt;
        QSignalSpy finished(run, &TwoEngineRun::finished);
        if (!waitFor([&] { return finished.count() > 0; }, 120))
            return std::nullopt;
        return sessionText();
    };
    // The line listing the restore set names every pick: a name the run reported on is in one
    // of the other lines.
    const auto reports = [](const QString& session, const QString& name) {
        const QStringList lines = session.split('\n');
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.contains(name) && !line.contains("Contents of the Restore set: ");
        });
    };
    // Each changed file back as the account holds it now, or reported; true when all are back.
    const auto changedComeBackOrAreReported = [&](const QString& session, const QString& into) {
        bool allBack = true;
        for (const QString& file : changed) {
            const QString restored = restoredUnder(into, file);
            const bool back =
                QFileInfo(restored).isFile() && fileContents(restored) == fileContents(storedNow(file));
            allBack = allBack && back;
            EXPECT_TRUE(back || reports(session, QFileInfo(file).fileName()))
                << restored.toStdString() << "\n"
                << session.toStdString();
        }
        return allBack;
    };

    const std::optional<QString> session = restoreToTheEnd(picked, target);
    ASSERT_TRUE(session) << traceText().toStdString();
    EXPECT_EQ(fileContents(restoredUnder(target, plain)), "plain");
    EXPECT_TRUE(session->contains(QString("No items found in '%1'").arg(accountPath(goneFolder))))
        << session->toStdString();
    EXPECT_TRUE(reports(*session, QFileInfo(goneFile).fileName()))
        << session->toStdString() << traceText().right(4000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(restoredUnder(target, goneFile)));
    for (const QString& file : awkward) {
        const QString name = QFileInfo(file).fileName();
        const QString restored = restoredUnder(target, file);
        const bool back = QFileInfo(restored).isFile() && fileContents(restored) == fileContents(file);
        EXPECT_TRUE(back || (file != longest && reports(*session, name))) << name.toStdString() << "\n"
                                                                          << session->toStdString();
    }
    changedComeBackOrAreReported(*session, target);
    EXPECT_TRUE(session->contains("Restore could not be completed")) << session->toStdString();
    EXPECT_FALSE(session->contains("Restore completed"));

    // The changed files alone, changed once more since: the run says it completed only when every
    // one of them came back.
    changeSizes(false);
    const QString again = world.path("restore/again");
    ASSERT_TRUE(QDir().mkpath(again));
    const std::optional<QString> alone =
        restoreToTheEnd({accountPath(grows), accountPath(shrinks), accountPath(changingFolder)}, again);
    ASSERT_TRUE(alone) << traceText().toStdString();
    const bool allBack = changedComeBackOrAreReported(*alone, again);
    EXPECT_EQ(alone->contains("Restore completed"), allBack) << alone->toStdString();
    EXPECT_NE(alone->contains("Restore could not be completed"), allBack) << alone->toStdString();
}

const Variant kRestoreVariants[] = {
    {"Classic", false, false, false},
    {"OrkaWithAPrivateKey", true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EachRestore, testing::ValuesIn(kRestoreVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

} // namespace
