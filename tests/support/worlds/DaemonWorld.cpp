/*
 * Starts the daemon in a controlled environment and gives tests the means to watch its work. A
 * test builds a world, starts a DaemonRun on it, saves jobs made by scheduledJob() and waits with
 * waitFor(), whose condition can look at the session files, the account's records or the live
 * processes. Results are read from disk and from /proc, so they show what the daemon and its tools
 * left or are doing, not what they report to the test.
 */
#include "DaemonWorld.h"

#include "HostPaths.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

DaemonRun::DaemonRun(const StandinWorld& world, const std::optional<QString>& display,
                     const QString& sessionBus, const QString& errorFile) {
    // The test process must have NORVANE_RESOURCES set, and the daemon inherits it. The table is
    // read first so that its other entries survive, and it is written before the start so that the
    // daemon finds the port in it. The change stays on disk after the run.
    const QString table = QString::fromUtf8(qgetenv("NORVANE_RESOURCES")) + "/Localizable.plist";
    QVariantMap values = PropertyList::readDictionary(table);
    values["NonSSLPort"] = world.port();
    PropertyList::write(table, values);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_CONSOLE_USER", HostPaths::userName());
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("DISPLAY");
    if (!display) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        // A platform set for the test itself would be inherited and take the choice away from the
        // daemon.
        environment.remove("QT_QPA_PLATFORM");
        if (!display->isEmpty())
            environment.insert("DISPLAY", *display);
    }
    // Removed first, so a run without an address does not land on the bus of the session the tests
    // run in.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    if (!sessionBus.isEmpty())
        environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    // The daemon's runs hold logind's block on sleep: never the real machine's.
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + world.path("no-system-bus"));
    mProcess.setProcessEnvironment(environment);
    if (errorFile.isEmpty())
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        mProcess.setStandardErrorFile(errorFile);
    mProcess.start(QStringLiteral(NORVANE_DAEMON_PROGRAM), {});
    // This waits for the process to run, not for the daemon to be ready, and a failed start is not
    // reported here; process() shows the state.
    mProcess.waitForStarted();
}

DaemonRun::~DaemonRun() {
    killNow();
}

void DaemonRun::killNow() {
    // A test may kill the daemon itself; the destructor's second call then does nothing.
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.kill();
    mProcess.waitForFinished();
}

NorvaneScheduleItem scheduledJob(const QDateTime& time, int frequency, const QString& backupSetFile,
                                 const QString& user) {
    NorvaneScheduleItem item;
    item.setScheduleTime(time);
    item.setFrequency(frequency);
    item.setStatus(0);
    item.setUsername(user);
    item.setNorvaneUserName(user);
    item.setPassword(tessaryExtension::encryptedString(user + "-secret"));
    item.setServerName("127.0.0.1");
    item.setUserAtServer(user + "@127.0.0.1::tessary");
    item.setProcessReferenceFile(backupSetFile);
    return item;
}

QDateTime wholeSeconds(const QDateTime& time) {
    // Built from the date and the clock's digits alone: 12:30:15.750 becomes 12:30:15, in local
    // time.
    return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute(), time.time().second()));
}

bool waitFor(const std::function<bool()>& condition, int seconds) {
    return QTest::qWaitFor(condition, TestTime::scaled(seconds * 1000));
}

QString schedulerStateFile() {
    return TSLocalizedString("SchedulerState");
}

QString schedulerStateCode() {
    return tessaryExtension::loadStringFromFile(schedulerStateFile());
}

QStringList scheduleSessionFiles() {
    const QDir sessions(TSLocalizedString("SessionLogsFolderPath"));
    QStringList files;
    for (const QString& name : sessions.entryList({"Schedule *"}, QDir::Files, QDir::Name))
        files << sessions.filePath(name);
    return files;
}

QString scheduleSessionText() {
    QString text;
    for (const QString& file : scheduleSessionFiles())
        text += tessaryExtension::loadStringFromFile(file);
    return text;
}

QStringList accountRecords(const StandinWorld& world, const QString& user, const QString& words) {
    QStringList records;
    QDirIterator files(world.stored(user, "backup_restore_logs_do_not_delete"), {"*.xml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Each file is cut at its "<record>" tags, so the words must stand within one record to match.
    // The files come in no set order, so neither do the records.
    while (files.hasNext())
        for (const QString& record : tessaryExtension::loadStringFromFile(files.next()).split("<record>"))
            if (record.contains(words))
                records << record;
    return records;
}

bool writeRandomFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    // A size of 2.5 MiB is written as 1, 1 and 0.5 MiB: each round fills the whole piece, but only
    // what is left of the size is written. Zero bytes leave an empty file.
    for (qint64 left = bytes; left > 0; left -= piece.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        const qint64 size = std::min<qint64>(left, piece.size());
        if (file.write(piece.constData(), size) != size)
            return false;
    }
    return true;
}

namespace {

// Empty when the process has ended or its file may not be read, so such a process fails the tests
// on its arguments or environment.
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paths are canonical because /proc/<pid>/exe names the file really run, with symbolic links
// resolved.
QStringList toolPrograms() {
    QStringList programs;
    for (const char* name :
         {"norvane-transfer-tool", "norvane-scheduler-transfer-tool", "norvane-orka-transfer-tool"})
        programs
            << QFileInfo(StandinWorld::builtToolFolder() + "/" + QLatin1String(name)).canonicalFilePath();
    return programs;
}

} // namespace

QList<qint64> toolProcessesOf(const StandinWorld& world) {
    const QStringList tools = toolPrograms();
    const QByteArray storage = "NORVANE_STANDIN_STORAGE=" + QFile::encodeName(world.storage());
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || !StandinWorld::processRuns(pid) ||
            !tools.contains(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget()))
            continue;
        // The entries end in NUL bytes, and a whole entry must be equal: a storage of /tmp/a does
        // not match a process working on /tmp/ab.
        const QList<QByteArray> environment = procFile(pid, "environ").split('\0');
        if (environment.contains(storage))
            found << pid;
    }
    return found;
}

TransferProcesses transferProcessesOf(const StandinWorld& world) {
    const QStringList tools = toolPrograms();
    const QByteArray root = QFile::encodeName(world.path(QString()));
    const QByteArray port = "--port=" + world.port().toUtf8();
    TransferProcesses found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || !StandinWorld::processRuns(pid))
            continue;
        const QString program = QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
        const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
        // True when at least one argument passes the test, wherever it stands on the command line.
        const auto hasArgument = [&arguments](const std::function<bool(const QByteArray&)>& test) {
            return std::any_of(arguments.cbegin(), arguments.cend(), test);
        };
        // A size run ("-j"/"-J") reads the same list but sends nothing: it is no transfer.
        const bool sizeRun =
            hasArgument([](const QByteArray& argument) { return argument == "-j" || argument == "-J"; });
        // The slash after the root keeps worlds with similar names apart: for /tmp/w1, a list in
        // /tmp/w10 does not count. An rsync client is known by its program name, --from0 and this
        // world's exact port together.
        if (tools.contains(program) && !sizeRun && hasArgument([&root](const QByteArray& argument) {
                return argument.startsWith("--files-from=" + root + "/");
            }))
            found.tools << pid;
        else if (QFileInfo(program).fileName() == QLatin1String("rsync") &&
                 hasArgument([](const QByteArray& argument) { return argument == "--from0"; }) &&
                 hasArgument([&port](const QByteArray& argument) { return argument == port; }))
            found.rsyncClients << pid;
    }
    return found;
}
