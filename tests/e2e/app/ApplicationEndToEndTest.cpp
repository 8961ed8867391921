// The application beside the daemon of the same user: its start stops nothing the daemon runs,
// and while it runs with a backup of the user's, the daemon holds that user's due job back.

#include "Clock.h"
#include "DaemonWorld.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "TunnelPort.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

enum class Kind { ClassicOverSsl, Orka };

const QString kUser = QStringLiteral("alice");
constexpr int kDaily = 2;

QString accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

void writeDictionary(const QString& file, const QVariantMap& values) {
    QDir().mkpath(QFileInfo(file).path());
    PropertyList::write(file, values);
}

// The program's stunnel4 processes in this world, known by their configuration inside its root
// but outside the storage's own tunnel: other tests on the machine start and end tunnels of their
// own meanwhile.
QList<qint64> tunnels(const StandinWorld& world) {
    const QByteArray root = QFile::encodeName(world.path(QString())) + "/";
    const QByteArray storage = QFile::encodeName(world.path("storage")) + "/";
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || !StandinWorld::processRuns(pid) ||
            QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() != QLatin1String("/usr/bin/stunnel4"))
            continue;
        QFile commandLine(QString("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = commandLine.readAll().split('\0');
        if (std::any_of(arguments.cbegin(), arguments.cend(), [&](const QByteArray& argument) {
                return argument.startsWith(root) && !argument.startsWith(storage);
            }))
            found << pid;
    }
    return found;
}

// The files a running transfer tool was handed, read from its list while it runs.
QStringList listedFiles(qint64 pid) {
    QFile commandLine(QString("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    const QByteArray option = "--files-from=";
    for (const QByteArray& argument : commandLine.readAll().split('\0')) {
        if (!argument.startsWith(option))
            continue;
        QStringList files;
        for (const QString& line :
             tessaryExtension::loadStringFromFile(QFile::decodeName(argument.mid(option.size())))
                 .split('\n', Qt::SkipEmptyParts))
            files << (line.startsWith('/') ? line : "/" + line);
        return files;
    }
    return {};
}

class ApplicationBesideTheDaemon : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const bool orka = GetParam() == Kind::Orka;
        QVariantMap account =
            orka ? world.orkaAccount(kUser + "-secret") : world.classicAccount(kUser + "-secret");
        // Slow enough that the transfer outlives the application's start on a loaded machine.
        account.insert("linkRateKBps", 512);
        world.putAccount(kUser, account);
        writeDictionary(TSLocalizedString("MultiplePCStateFilePath"),
                        {{kUser, QVariantMap{{"EnableMultipleMacBackupKey", "2"}}}});
        if (orka) {
            writeDictionary(accountFile("OrkaUserDetails"), {{"UserName", kUser}});
            writeDictionary(accountFile("DefaultKeyPath"), {{kUser, "DEFAULT"}});
        } else {
            writeDictionary(TSLocalizedString("DeamonPreferencePath"), {{"SKeyL", true}});
            const QString table = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
            QVariantMap values = PropertyList::readDictionary(table);
            values.insert("DSSLPort", freeTunnelPort());
            PropertyList::write(table, values);
        }
    }
    void TearDown() override { qunsetenv("QT_QPA_PLATFORM"); }

    QString applicationTrace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    StandinWorld world;
};

TEST_P(ApplicationBesideTheDaemon, ItsStartLeavesTheScheduledRunsTunnelAndToolsRunning) {
    // One large file for each engine, so that neither engine's tool ends of itself while the
    // application starts.
    const QStringList big = {world.path("home/alice/Set/big-1.bin"), world.path("home/alice/Set/big-2.bin")};
    for (const QString& file : big)
        ASSERT_TRUE(writeRandomFile(file, 24 * 1024 * 1024));
    const QString setFile = world.path("set.plist");
    PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")});
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, kDaily, setFile)}));
    DaemonRun daemon(world);
    const bool ssl = GetParam() == Kind::ClassicOverSsl;
    ASSERT_TRUE(waitFor(
        [&] { return !transferProcessesOf(world).tools.isEmpty() && (!ssl || !tunnels(world).isEmpty()); },
        90))
        << scheduleSessionText().toStdString();
    // Each engine sizes its list before its tool starts, so one engine's tool may already send
    // while the other's list is still being sized: the lists are looked at once both tools run.
    QList<qint64> toolsBefore;
    QHash<qint64, QStringList> toolFiles;
    QStringList listed;
    const auto lookAtTools = [&] {
        toolsBefore = transferProcessesOf(world).tools;
        toolFiles.clear();
        listed.clear();
        for (const qint64 pid : toolsBefore) {
            toolFiles.insert(pid, listedFiles(pid));
            listed += toolFiles.value(pid);
        }
        return std::all_of(big.cbegin(), big.cend(),
                           [&listed](const QString& file) { return listed.contains(file); });
    };
    waitFor(lookAtTools, 60);
    const QList<qint64> tunnelsBefore = tunnels(world);
    for (const QString& file : big)
        EXPECT_TRUE(listed.contains(file)) << file.toStdString() << " is in no running tool's list";

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(waitFor([&] { return applicationTrace().contains("Exit of awakeFromNib"); }, 30));

    // On a loaded machine a tool may finish its list while the application starts; one that
    // ended before its files were all stored was stopped by the start.
    for (const qint64 pid : toolsBefore) {
        if (StandinWorld::processRuns(pid))
            continue;
        for (const QString& file : toolFiles.value(pid)) {
            if (big.contains(file)) {
                EXPECT_EQ(QFileInfo(world.stored(kUser, file)).size(), 24 * 1024 * 1024)
                    << "the tool " << pid << " ended before it had sent " << file.toStdString();
            }
        }
    }
    for (const qint64 pid : tunnelsBefore)
        EXPECT_TRUE(StandinWorld::processRuns(pid)) << pid;
    for (const char* cancelFile : {"RSyncCancelFilePath", "SchedulerRSyncCancelFilePath"})
        EXPECT_NE(tessaryExtension::loadStringFromFile(TSLocalizedString(cancelFile)).trimmed(), "3")
            << cancelFile;
    ASSERT_TRUE(waitFor(
        [&] {
            const NorvaneScheduleItem item = SchedulesArchive::read().value(0);
            return item.status() == 0 && item.scheduleTime() == due.addDays(1);
        },
        180))
        << scheduleSessionText().toStdString();
    for (const QString& file : big)
        EXPECT_EQ(QFileInfo(world.stored(kUser, file)).size(), 24 * 1024 * 1024) << file.toStdString();
    EXPECT_TRUE(application.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Accounts, ApplicationBesideTheDaemon,
                         ::testing::Values(Kind::ClassicOverSsl, Kind::Orka), [](const auto& info) {
                             return info.param == Kind::Orka ? "Orka" : "ClassicOverSsl";
                         });

// The installed application with a backup of the user's: the daemon sees it by its configured
// program and moves the due job on without running it; another user's due job runs.
TEST(ApplicationAndSchedule, TheUsersDueJobIsMovedOnWhileHisBackupRuns) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    world.putAccount(kUser, world.classicAccount(kUser + "-secret"));
    const QString installed = QDir::cleanPath(TSLocalizedString("ApplicationExecPath"));
    QDir().mkpath(QFileInfo(installed).path());
    ASSERT_TRUE(QFile::copy(NORVANE_APP_PROGRAM, installed));
    QFile::setPermissions(installed, QFile::ReadOwner | QFile::ExeOwner);
    TestChild application(installed, {});
    ASSERT_TRUE(application.started());
    // The application clears its entry as it starts; its backup marks the user afterwards.
    ASSERT_TRUE(waitFor(
        [] {
            return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                .contains("Exit of awakeFromNib");
        },
        30));
    writeDictionary(TSLocalizedString("ApplicationStatusPath"), {{"Interactive", kUser}});
    const QString setFile = world.path("set.plist");
    PropertyList::write(setFile, QVariantList{world.makeFile("home/alice/Set/a.txt", "a")});
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, kDaily, setFile)}));

    DaemonRun daemon(world);
    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 30));
    EXPECT_FALSE(QFileInfo::exists(world.stored(kUser, world.path("home/alice/Set/a.txt"))))
        << "the run must not have started";
    EXPECT_TRUE(application.isRunning());
    qunsetenv("QT_QPA_PLATFORM");
}

} // namespace
