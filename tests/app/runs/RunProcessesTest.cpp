#include "ClearKeyFile.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

using RunProcesses = ShellWorld;

QFile::Permissions modeOf(const QString& path) {
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// /proc/self/environ: what another program of the user can read of this one's environment.
QByteArray ownEnvironment() {
    QFile file("/proc/self/environ");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of "sleep" under the name and path a program would have, started for a long time.
std::unique_ptr<QProcess> runAs(const QString& executable) {
    QDir().mkpath(QFileInfo(executable).path());
    if (!QFileInfo::exists(executable))
        QFile::copy(QStandardPaths::findExecutable("sleep"), executable);
    QFile::setPermissions(executable, kPrivateFolder);
    auto process = std::make_unique<QProcess>();
    process->start(executable, {"60"});
    process->waitForStarted();
    return process;
}

// The password goes into the next child's environment alone, under the variable of the account's
// kind; the program's own environment never holds it.
TEST_F(RunProcesses, SavePasswordPutsThePasswordIntoTheNextChildsEnvironmentOnly) {
    struct KindCase {
        bool orka;
        const char* variable;
    };
    for (const KindCase& c : {KindCase{false, "RSYNC_PASSWORD"}, KindCase{true, "ORKA_PASSWORD"}}) {
        SCOPED_TRACE(c.variable);
        fillSession("alice", c.orka);
        controller().setCurrentTessaryUserPassword("s3cret-of-alice");
        controller().SavePassword();
        EXPECT_FALSE(qEnvironmentVariableIsSet(c.variable));
        EXPECT_FALSE(ownEnvironment().contains("s3cret-of-alice"));

        QProcess child;
        child.setProcessEnvironment(controller().nextChildEnvironment());
        child.start("printenv", {c.variable});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("s3cret-of-alice"));
    }
}

// Both key files hold the account's key in clear, private in a private folder, and go with the
// object that holds them, whichever way its owner leaves.
TEST_F(RunProcesses, KeyFilesArePrivateAndGoWithTheirGuard) {
    fillSession("alice", true);
    const QString storage = controller().currentTessaryUserName();
    writeBytes(ClearKeyFile::storedKeyPath(storage),
               tessaryExtension::encryptedString("the-private-key").toUtf8());
    const QList<std::function<ClearKeyFile()>> guards = {
        [&] { return controller().pvtKeySessionFileForUser(storage); },
        [&] { return controller().interactiveKeyFile(); }};
    for (const auto& make : guards) {
        QString path;
        {
            const ClearKeyFile key = make();
            path = key.path();
            ASSERT_FALSE(path.isEmpty());
            EXPECT_EQ(bytesOf(path), QByteArray("the-private-key"));
            EXPECT_EQ(modeOf(path), kPrivateFile);
            EXPECT_EQ(modeOf(QFileInfo(path).path()), kPrivateFolder) << path.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_EQ(QFileInfo(controller().interactiveKeyFile().path()).fileName(), "tskey.txt");
}

// Only what this program recorded, and only while it still runs the program it was recorded for,
// is stopped: an unrecorded tunnel of the same user, the daemon's tool and a pid that runs another
// program since go on; the cancel file is left as it is.
TEST_F(RunProcesses, LeftOverToolsAndTunnelAreStoppedByTheirRecordedPidsOnly) {
    fillSession("alice", false);
    const QString tunnelName = TSLocalizedString("STunnelName");
    const auto recordedTunnel = runAs(root.path("bin/" + tunnelName));
    const auto unrelatedTunnel = runAs(root.path("elsewhere/" + tunnelName));
    const auto recordedTool = runAs(TSLocalizedString("ExecuterPath"));
    const auto daemonTool = runAs(TSLocalizedString("SchedulerExecuterPath"));
    const auto otherProgram = runAs(root.path("bin/other-program"));
    writeBytes(controller().pathForApplicationFile(NorvaneforMacController::kSTunnelPIDName),
               QByteArray::number(recordedTunnel->processId()));
    writeBytes(controller().transferProcessesPath(), QStringList{QString::number(recordedTool->processId()),
                                                                 QString::number(daemonTool->processId()),
                                                                 QString::number(otherProgram->processId())}
                                                         .join('\n')
                                                         .toUtf8());

    controller().killPreviousTessaryIntRsyncExcutables();
    EXPECT_TRUE(recordedTunnel->waitForFinished(10000));
    EXPECT_TRUE(recordedTool->waitForFinished(10000));
    for (const QProcess* survivor : {unrelatedTunnel.get(), daemonTool.get(), otherProgram.get()})
        EXPECT_TRUE(StandinWorld::processRuns(survivor->processId())) << survivor->program().toStdString();
    EXPECT_FALSE(QFileInfo::exists(controller().transferProcessesPath()));
    EXPECT_FALSE(QFileInfo::exists(TSLocalizedString("RSyncCancelFilePath")));
    for (QProcess* process : {unrelatedTunnel.get(), daemonTool.get(), otherProgram.get()}) {
        process->kill();
        process->waitForFinished();
    }
}

// The leftovers of every account of this user's one application folder go; the folder's other
// files stay.
TEST_F(RunProcesses, ProcessFilesOfEveryAccountGoAtLogin) {
    const QString rootFolder = TSLocalizedString("ApplicationRootFolderPath");
    for (const char* account : {"alice", "bob"})
        writeBytes(QString("%1/%2/Processfiles/interactive/Progress0.txt").arg(rootFolder, account), "/a");
    writeBytes(rootFolder + "/bob/Processfiles/schedule/Progress0.txt", "/b");
    writeBytes(rootFolder + "/bob/keep.plist", "kept");

    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    for (const char* account : {"alice", "bob"})
        EXPECT_FALSE(QFileInfo::exists(QString("%1/%2/Processfiles/interactive").arg(rootFolder, account)))
            << account;
    EXPECT_TRUE(QFileInfo::exists(rootFolder + "/bob/Processfiles/schedule/Progress0.txt"))
        << "the daemon's lists are its own";
    EXPECT_EQ(bytesOf(rootFolder + "/bob/keep.plist"), QByteArray("kept"));
}

// The run reaches the program's files by their configuration keys and writes its lines into the
// session log of the run.
TEST_F(RunProcesses, TheRunHostNamesFilesByKeyAndStopsTheRun) {
    fillSession("alice", false);
    NorvaneforMacController& shell = controller();
    RunFileHost& host = shell;
    for (const char* key : {"SourceAFilePath", "InteractiveBackupRequestSizeB", "RSyncCancelFilePath"}) {
        const QString path = host.runFilePath(key);
        EXPECT_TRUE(QDir::isAbsolutePath(path)) << key;
        EXPECT_FALSE(path.contains("%@")) << key;
    }
    EXPECT_EQ(host.runFilePath("NoSuchKey"), "");
    EXPECT_EQ(host.runFilePath(""), "");

    shell.startRSyncOperation();
    host.stopRun();
    EXPECT_EQ(bytesOf(TSLocalizedString("RSyncCancelFilePath")), QByteArray("3"));
    EXPECT_FALSE(shell.flags().backupRunning);
}

} // namespace
