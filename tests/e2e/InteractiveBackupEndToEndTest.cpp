// The application's backup button, driven headless through its core against the stand-in world:
// the shared two-engine run with the application's profile and the account's engine kind sends
// the backup set, and a cancel stops it with everything it started.
#include "BackupSet.h"
#include "ClearKeyFile.h"
#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "FolderNameRule.h"
#include "InteractiveRunHost.h"
#include "MultipleMacState.h"
#include "NorvaneforMacController.h"
#include "PrivateBus.h"
#include "RecordingWindows.h"
#include "RunReport.h"
#include "SharedFileChecks.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using Start = NorvaneforMacController::BackupStart;
using Origin = NorvaneforMacController::BackupOrigin;

// Runs whole backups inside the test process and judges them by the stored files, the tool runs
// the world recorded and the live processes in /proc. SetUp builds a private session bus with a
// notification center on it, logIn puts an account into the world and makes the shell, and backUp
// starts a run on a selection. The run reports its end by the finished signal, which a QSignalSpy
// catches together with the result. The helpers share the shell pointer, which is valid only from
// logIn until its owner goes.
const QString kPassword = "alice pa$$ 'wörd\" [x]";
const QString kPrivateKey = "alice-own-key-7781";

// Port 0 lets the system pick a free port. The number is read while the server still listens; the
// server closes as the function returns, which leaves the port for the tunnel.
QString freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort());
}

// A process that has ended, or one whose file this user may not read, gives empty bytes, so a scan
// of /proc needs no special case for either.
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stunnel4 processes of this world: the storage's own tunnel (its configuration under the
// storage folder) and the application's (elsewhere under the root).
struct Tunnels {
    QList<qint64> storage;
    QList<qint64> application;
};

Tunnels tunnelsOf(const StandinWorld& world) {
    // The closing slash keeps a neighbour out: without it, a root of /w would also match an
    // argument under /w2.
    const QByteArray root = QFile::encodeName(world.path(QString())) + "/";
    const QByteArray storage = QFile::encodeName(world.storage()) + "/";
    Tunnels found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // The program is known by the target of its exe link, not by its command line, whose first
        // word a process can choose. A link that can't be read gives an empty name and is passed
        // over.
        if (!numeric || !StandinWorld::processRuns(pid) ||
            QFileInfo(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName() !=
                QLatin1String("stunnel4"))
            continue;
        const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
        for (const QByteArray& argument : arguments) {
            // The storage prefix has to be tried first, as it lies under the root: with root /w/
            // and storage /w/s/, the argument /w/s/t.conf starts with both and would otherwise
            // count as the application's tunnel.
            if (argument.startsWith(storage)) {
                found.storage << pid;
                break;
            }
            if (argument.startsWith(root)) {
                found.application << pid;
                break;
            }
        }
    }
    return found;
}

// Every regular file under the folder, by its path inside it.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    // Hidden files are listed too, so a temporary dot-file left behind by a transfer shows up as
    // an extra entry in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // Cuts the folder and one slash: /w/Set/odd/a under /w/Set becomes odd/a. The folder must
    // therefore come without a closing slash.
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

struct Variant {
    const char* name;
    bool orka;
    bool tunnel;
    bool privateKey;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Variant; without it a failing case would print the struct's raw bytes.
void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

// A logged-in account of the application's core, with recording windows, in the stand-in world.
class InteractiveBackup : public testing::Test {
protected:
    InteractiveBackup() : world({{"SSLPort", freePort()}}) {}

    void SetUp() override {
        // Qt allows one application object per process, so the fixture makes its own only when
        // none exists yet.
        if (!QCoreApplication::instance())
            application = std::make_unique<QCoreApplication>(argc, argv);
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(world.started());
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        center = std::make_unique<DistributedNotificationCenter>(
            QDBusConnection::connectToBus(bus->address(), "interactive-backup"));
        owner = std::make_unique<QObject>();
    }
    // Runs after a skipped or failed SetUp as well, so it has to cope with null members. The shell
    // lets go of the windows first, then goes with its owner, and only then goes the center it was
    // given. The connection is dropped by name at the end, because connectToBus returns an
    // existing connection of the same name, and the next test would get one to this test's bus.
    void TearDown() override {
        if (shell)
            shell->setWindows(nullptr);
        owner.reset();
        center.reset();
        QDBusConnection::disconnectFromBus("interactive-backup");
    }

    // The private key is set up on both sides, plain in the world's account and encrypted in the
    // stored key file, and both must come from the same constant. A link rate of 0 leaves the rate
    // out of the account altogether. The function returns void because ASSERT_TRUE can't be used
    // in one that returns a value.
    void logIn(const Variant& variant, int linkRateKBps = 0) {
        QVariantMap account = variant.orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
        if (variant.privateKey)
            account.insert("privateKey", kPrivateKey);
        if (linkRateKBps > 0)
            account.insert("linkRateKBps", linkRateKBps);
        world.putAccount("alice", account);
        MultipleMacState(MultipleMacState::path()).setDisabled("alice");
        shell = NorvaneforMacController::init(*center, owner.get());
        AccountSession& session = shell->session();
        session.gNorvaneUserName = "alice";
        session.gNorvanePassword = kPassword;
        session.gServerName = "127.0.0.1";
        shell->setCurrentTessaryUserName("alice");
        shell->setCurrentTessaryUserPassword(kPassword);
        shell->setOrkaUserStatus(variant.orka, false);
        session.isDefaultKeySet = !variant.privateKey;
        if (variant.privateKey)
            writeBytes(ClearKeyFile::storedKeyPath("alice"),
                       tessaryExtension::encryptedString(kPrivateKey).toUtf8());
        writeBytes(shell->backupSetPaths().firstLoginMarker, "");
        ASSERT_TRUE(shell->onLoginSuccess());
        DaemonPreferences(shell->pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath))
            .setUseSSL(variant.tunnel);
        shell->setWindows(&windows);
    }

    // The backup button on the selection; the run it started.
    TwoEngineRun* backUp(const QStringList& selection) {
        // The selection has to be set before the start, since executeBackupFrom is given only the
        // origin. A start that is refused gives null, which every caller asserts against before it
        // touches the run.
        shell->backupSet().setSelectedFilePaths(selection);
        if (shell->executeBackupFrom(Origin::Button) != Start::Started)
            return nullptr;
        return shell->interactiveRunHost().run();
    }

    // Where a local path is stored for the account: Orka runs go into this computer's folder.
    QString stored(const QString& path) const {
        const QString folder = shell->interactiveRun().mFolderNameForMultiplePCBackup;
        // The leading slash is cut to make the path relative: /w/a.txt becomes w/a.txt, or
        // F/w/a.txt when the run's folder is F.
        return world.stored("alice", (folder.isEmpty() ? QString() : folder + "/") + path.mid(1));
    }

    QString traceText() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives. Declared
    // before the application, these members are destroyed after it.
    int argc = 1;
    char programName[16] = "test_e2e";
    char* argv[1] = {programName};
    std::unique_ptr<QCoreApplication> application;
    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> center;
    std::unique_ptr<QObject> owner;
    NorvaneforMacController* shell = nullptr;
    RecordingWindows windows;
};

// A class of its own for the parameter, so that the TEST_F cases on InteractiveBackup run once
// each and not once per variant.
class EachAccount : public InteractiveBackup, public testing::WithParamInterface<Variant> {};

// 1,900 files of every kind of name, nested, with an empty folder and an empty file, and two
// names no list can carry: all but those two arrive byte for byte, those two are named as
// skipped, each engine sends one list of 950, and the password shows nowhere another program of
// the user could read it.
TEST_P(EachAccount, TheBackupButtonSendsTheSetThroughBothEngines) {
    const Variant variant = GetParam();
    if (variant.tunnel && QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    logIn(variant);
    const QString set = world.path("home/alice/Set");
    QStringList files;
    for (const char* name : {"empty.bin", "with blanks .txt", "quote's \"double\".txt",
                             "brackets [x] {y} (z).txt", "non-ascii äöü ø 日本.txt"})
        files << world.makeFile(QString("home/alice/Set/odd/") + name,
                                name == QString("empty.bin") ? "" : name);
    // The five odd names are already in the list, so the index runs from 5 to 1899 and the total
    // is 1,900. File 5 goes to a5/b5 with 32 + 5 = 37 bytes; the sizes run from 32 to 731 bytes.
    for (int index = files.size(); index < 1900; ++index)
        files << world.makeFile(
            QString("home/alice/Set/deep/a%1/b%2/file %3.bin").arg(index % 7).arg(index % 13).arg(index),
            randomBytes(32 + index % 700));
    // Holds no file, so it must add nothing to the counts of 1,900 below.
    QDir().mkpath(set + "/empty folder");
    const QStringList unlistable = {world.makeFile("home/alice/Set/odd/carriage\rreturn.txt", "r"),
                                    world.makeFile("home/alice/Set/odd/line\nfeed.txt", "n")};

    TwoEngineRun* run = backUp({set});
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    bool bothTunnels = false;
    bool passwordInCommandLine = false;
    ASSERT_TRUE(waitFor(
        [&] {
            const Tunnels tunnels = tunnelsOf(world);
            // Both tunnels must be seen in the same look, and the finding is kept, because the
            // application's tunnel is gone again once the run has ended.
            bothTunnels = bothTunnels || (!tunnels.storage.isEmpty() && !tunnels.application.isEmpty());
            // The command lines can be read only while the tools live, so they are checked on each
            // poll. The password holds a non-ASCII letter, hence the comparison in UTF-8 bytes.
            for (const qint64 pid : transferProcessesOf(world).tools)
                passwordInCommandLine =
                    passwordInCommandLine || procFile(pid, "cmdline").contains(kPassword.toUtf8());
            return finished.count() > 0;
        },
        240))
        << traceText().toStdString();

    const auto result = finished.at(0).at(0).value<TwoEngineRun::Result>();
    EXPECT_EQ(result.outcome, TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(result.filesListed, 1900);
    EXPECT_EQ(result.filesSent, 1900);
    EXPECT_EQ(run->listsWritten(), 2);
    // The login's own listing of the account is a tool run too, and so is the upload of the run's
    // record to the account's log folder; the engines' runs carry their lists.
    QList<QStringList> toolRuns = world.toolRuns();
    toolRuns.removeIf([](const QStringList& arguments) {
        return arguments.filter("--files-from=").isEmpty() ||
               !arguments.filter("backup_restore_logs_do_not_delete").isEmpty();
    });
    ASSERT_EQ(toolRuns.size(), 2) << "each engine sends its one list";
    for (const QStringList& arguments : toolRuns) {
        if (variant.tunnel) {
            // With the tunnel, the tool must address localhost at the tunnel's port and not the
            // server itself.
            EXPECT_TRUE(arguments.contains("--port=" + TSLocalizedString("SSLPort")));
            EXPECT_EQ(arguments.constLast(), "alice@localhost::tessary/");
        }
        if (variant.orka) {
            EXPECT_EQ(arguments.filter("--pvt-key=").size(), variant.privateKey ? 1 : 0);
        }
    }
    EXPECT_EQ(bothTunnels, variant.tunnel);

    for (const QString& file : files)
        ASSERT_EQ(fileContents(stored(file)), fileContents(file)) << file.toStdString();
    QStringList expected;
    for (const QString& file : files)
        expected << file.mid(set.size() + 1);
    expected.sort();
    // The parent of the stored odd folder is the stored set, so both lists hold paths relative to
    // the set. The two unlistable names are absent from the expected list and would show here if
    // they had been sent.
    EXPECT_EQ(filesUnder(QFileInfo(stored(set + "/odd")).path()), expected) << "nothing else arrived";
    QStringList skipped = shell->interactiveRun().mSkippedFiles;
    skipped.sort();
    QStringList expectedSkipped = unlistable;
    expectedSkipped.sort();
    EXPECT_EQ(skipped, expectedSkipped);

    EXPECT_FALSE(passwordInCommandLine);
    EXPECT_FALSE(procFile(QCoreApplication::applicationPid(), "environ").contains(kPassword.toUtf8()));
    EXPECT_FALSE(traceText().contains(kPassword));
    EXPECT_FALSE(QFileInfo::exists(
        shell->pathForApplicationFile(NorvaneforMacController::kInteractiveBackupFolderPath) + "/tskey.txt"));
    // The tunnel gets some time here, as its process may still be there for a moment when the run
    // reports its end.
    EXPECT_TRUE(waitFor([&] { return tunnelsOf(world).application.isEmpty(); }, 30))
        << "the run's tunnel ends with it";
    EXPECT_FALSE(shell->isJobsInProgress());
}

const Variant kVariants[] = {
    {"Classic", false, false, false},
    {"ClassicThroughTheTunnel", false, true, false},
    {"OrkaWithAPrivateKey", true, false, true},
};

// The variant's name becomes part of the test's name, where GoogleTest takes only letters, digits
// and underscores, and each name once. The names in kVariants therefore have no blanks, unlike
// those that only feed SCOPED_TRACE.
INSTANTIATE_TEST_SUITE_P(Kinds, EachAccount, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

// A cancel while both engines send: both tools end at once, the run's tunnel and key file go with
// the run, and only what this program started is stopped: another "stunnel" of the same user
// goes on.
TEST_F(InteractiveBackup, ACancelStopsBothEnginesAndOnlyWhatTheRunStarted) {
    if (QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    const struct {
        Variant variant;
    } cases[] = {{{"classic through the tunnel", false, true, false}},
                 {{"orka with a private key", true, false, true}}};
    // This process carries the tunnel's name and lies under the world's root, so stopping
    // processes by name or by place would hit it and fail the test.
    const QString sleeper = installSleeper(world.root(), "elsewhere/stunnel");
    TestChild unrelated(sleeper, {"stunnel", "600"});
    ASSERT_TRUE(unrelated.started());
    // 1,200 files of 40 KiB make 48,000 KiB. Even if each of the two tools gets the full 256 KB/s
    // set below, that takes about 94 seconds, so the cancel comes in the middle of the transfer.
    for (int index = 0; index < 1200; ++index)
        ASSERT_TRUE(writeRandomFile(
            world.path(QString("home/alice/Large/part %1/piece %2.bin").arg(index % 8).arg(index)),
            40 * 1024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.name);
        logIn(c.variant, 256);
        TwoEngineRun* run = backUp({world.path("home/alice/Large")});
        ASSERT_NE(run, nullptr);
        QSignalSpy finished(run, &TwoEngineRun::finished);
        // The cancel has to meet both engines at work; with one tool running, the test would say
        // nothing about the other.
        ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
            << traceText().toStdString();
        const QString keyFile =
            shell->pathForApplicationFile(NorvaneforMacController::kInteractiveBackupFolderPath) +
            "/tskey.txt";
        EXPECT_EQ(QFileInfo::exists(keyFile), c.variant.privateKey);
        // Splitting keeps empty parts, so the record must hold exactly the two pids with no
        // newline at the end. Both lists are sorted as text, since neither has a fixed order.
        QStringList recorded = QString::fromUtf8(bytesOf(shell->transferProcessesPath())).split('\n');
        QStringList running;
        for (const qint64 pid : transferProcessesOf(world).tools)
            running << QString::number(pid);
        recorded.sort();
        running.sort();
        EXPECT_EQ(recorded, running) << "a program killed now leaves the next start their pids";

        shell->CancelBackupProcess();
        // Five seconds is far less than the rest of the transfer would need, so tools that merely
        // ran to their end could not pass.
        EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 5));
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 30));
        EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
                  TwoEngineRun::Result::Outcome::Cancelled);
        EXPECT_TRUE(waitFor([&] { return tunnelsOf(world).application.isEmpty(); }, 30));
        EXPECT_FALSE(QFileInfo::exists(keyFile));
        EXPECT_TRUE(unrelated.isRunning());
        EXPECT_FALSE(shell->isJobsInProgress());
        shell->setWindows(nullptr);
        // Replacing the owner destroys the shell, so the windows are detached before it and the
        // pointer is cleared after it; otherwise TearDown would call into a deleted object.
        owner = std::make_unique<QObject>();
        shell = nullptr;
    }
}

// What a run of a program killed mid-run leaves: its tools still sending, their pids in the
// record. The next backup stops them (and only them) before it starts its own engines, and
// completes.
TEST_F(InteractiveBackup, TheNextBackupStopsWhatAKilledRunLeftAndCompletes) {
    logIn({"classic", false, false, false}, 64);
    // 4 MiB at 64 KB/s takes about 64 seconds, so the left-over tools don't end by themselves
    // within the 10 seconds allowed for stopping them.
    const QString list =
        world.writeList("killed/list.txt", {world.makeFile("home/alice/Old/big.bin", randomBytes(4 << 20))});
    // The test starts these tools itself, so the shell can learn of them only from the record
    // written below. The password goes through the environment variable that rsync reads, not
    // through the arguments.
    std::unique_ptr<QProcess> leftOver[] = {
        world.start(
            "ExecuterPath",
            world.classicEngineArguments(world.path("killed/errA.txt"), list, "alice@127.0.0.1::tessary"),
            {{"RSYNC_PASSWORD", kPassword}}),
        world.start(
            "ExecuterPath",
            world.classicEngineArguments(world.path("killed/errB.txt"), list, "alice@127.0.0.1::tessary"),
            {{"RSYNC_PASSWORD", kPassword}})};
    for (const std::unique_ptr<QProcess>& process : leftOver)
        ASSERT_EQ(process->state(), QProcess::Running);
    // One pid per line with no newline at the end, the same form that the cancel test expects of a
    // running backup's record.
    writeBytes(shell->transferProcessesPath(),
               QString("%1\n%2").arg(leftOver[0]->processId()).arg(leftOver[1]->processId()).toUtf8());
    const QString sleeper = installSleeper(world.root(), "elsewhere/norvane-transfer-tool");
    TestChild unrelated(sleeper, {"norvane-transfer-tool", "600"});
    ASSERT_TRUE(unrelated.started());
    // The account is put again without a link rate, so the next run isn't slowed to 64 KB/s.
    world.putAccount("alice", world.classicAccount(kPassword));
    const QString file = world.makeFile("home/alice/New/a.txt", "the next run's file");

    TwoEngineRun* run = backUp({world.path("home/alice/New")});
    ASSERT_NE(run, nullptr);
    for (const std::unique_ptr<QProcess>& process : leftOver)
        EXPECT_TRUE(waitFor([&process] { return process->state() == QProcess::NotRunning; }, 10));
    EXPECT_TRUE(unrelated.isRunning()) << "a process of the same name that this program never ran";
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();
    EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Completed);
    EXPECT_EQ(fileContents(stored(file)), fileContents(file));
}

// The run's record goes up to the account's log folder of this computer as well-formed XML, even
// when the computer's name holds markup characters.
TEST_F(InteractiveBackup, TheRunsRecordReachesTheLogFolderOfThisComputer) {
    // An ampersand or an opening angle bracket written raw would make the record malformed, so
    // this name shows whether the text is escaped.
    writeBytes(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Ann & <Bob> Mac\"\n");
    logIn({"Orka", true, false, false});
    world.makeFile("home/alice/Set/a.txt", "recorded");
    TwoEngineRun* run = backUp({world.path("home/alice/Set")});
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60)) << traceText().toStdString();

    const QString folder =
        RunReport::uploadFolderName(shell->interactiveRun().mFolderNameForMultiplePCBackup,
                                    FolderNameRule::remoteFolderName(ComputerName::name()));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.endsWith("_MAC"));
    const QString logFolder = world.stored("alice", "backup_restore_logs_do_not_delete/" + folder);
    // Joins all XML files of the folder; a folder that doesn't exist yet gives empty text, so the
    // wait below can start before the upload.
    const auto recordText = [&] {
        QByteArray text;
        for (const QString& name : QDir(logFolder).entryList({"*.xml"}, QDir::Files))
            text += fileContents(logFolder + "/" + name);
        return text;
    };
    // The record goes up separately from the backup, so the end of the run doesn't mean it has
    // arrived. Waiting for its content also passes over a file that is still incomplete before the
    // user's name.
    ASSERT_TRUE(waitFor([&] { return recordText().contains("<uname>alice</uname>"); }, 60))
        << traceText().toStdString();
    QXmlStreamReader reader(recordText());
    QMap<QString, QString> fields;
    // The loop ends on malformed text too, as atEnd is also true after an error; the hasError
    // check below tells the two apart.
    while (!reader.atEnd()) {
        // The two container elements are stepped into, not read: readElementText reports an error
        // when it meets a child element.
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() != QLatin1String("records") && reader.name() != QLatin1String("record"))
            fields.insert(reader.name().toString(), reader.readElementText());
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(fields.value("status"), "Success");
    EXPECT_EQ(fields.value("optype"), "Interactive Backup");
    // The reader has already turned the entities back into characters, so the name is compared in
    // its plain form.
    EXPECT_TRUE(fields.value("content").contains("Computer Name : Ann & <Bob> Mac!!!"))
        << fields.value("content").toStdString();
    EXPECT_TRUE(fields.value("content").contains("Number of files backed up now: 1 file(s)!!!"))
        << fields.value("content").toStdString();
}

} // namespace
