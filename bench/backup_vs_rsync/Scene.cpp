#include "Scene.h"

#include "BackupBench.h"
#include "BenchSetting.h"
#include "ProcessorClock.h"
#include "PropertyList.h"
#include "StandinAccountStore.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <unistd.h>

namespace backupbench {

std::unique_ptr<Scene> gScene;

Scene::Scene() {
    if (!world.started())
        return;
    // The daemon reads its table afresh; this process has no use for the port in it.
    const QString tablePath = qEnvironmentVariable("NORVANE_RESOURCES") + "/Localizable.plist";
    QVariantMap table = PropertyList::readDictionary(tablePath);
    table["NonSSLPort"] = world.port();
    PropertyList::write(tablePath, table);
    world.putAccount(kDaemonUser, world.classicAccount(kPassword));
    world.putAccount(kOneListToolUser, world.classicAccount(kPassword));
    // The engines write the rsync daemon's secrets as they start; the bare rsync runs have
    // nobody to do it, so it is done here, with the account folders the daemon serves.
    for (const QString& user :
         {kRsyncUser, kListUser, kOneListRsyncUser, kOneListFilesFromUser, kOneListNamedUser}) {
        world.putAccount(user, world.classicAccount(kPassword));
        QDir().mkpath(world.storage() + "/data/" + user);
        QFile::setPermissions(world.storage() + "/data/" + user,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    StandinAccountStore(StandinStorage(world.storage())).writeRsyncSecrets();
    set = makeFileSet(world, "home/alice/Set", "all-files.txt", BenchSetting::intOr("NV_BENCH_FILES", 20000),
                      kFolders);
    oneList = makeFileSet(world, "home/alice/One list", "one-list.txt", kListPaths, 1);
    rsync.arguments = bareRsync(set.root, kRsyncUser);
    listRsync.arguments = listedRsync(set.list, kListUser);
    oneListRsync.program = QStandardPaths::findExecutable("rsync");
    oneListRsync.arguments = bareRsync(oneList.root, kOneListRsyncUser);
    oneListFilesFrom.program = oneListRsync.program;
    oneListFilesFrom.arguments = listedRsync(oneList.list, kOneListFilesFromUser);
    oneListNamed.program = oneListRsync.program;
    oneListNamed.arguments = namedRsync(oneList.list, kOneListNamedUser);
    oneListTool.program = TSLocalizedString("SchedulerExecuterPath");
    oneListTool.arguments = world.classicEngineArguments(world.path("one-list-errors.txt"), oneList.list,
                                                         kOneListToolUser + "@127.0.0.1::tessary/");
}

QStringList Scene::bareRsync(const QString& root, const QString& user) const {
    return {"-r",
            "-t",
            "-z",
            "--relative",
            "--sockopts=TCP_NODELAY",
            "--port=" + world.port(),
            root,
            user + "@127.0.0.1::tessary/"};
}

// The files the list names from "/", as the engines are given them.
QStringList Scene::listedRsync(const QString& list, const QString& user) const {
    return {"-t",
            "-z",
            "--relative",
            "--sockopts=TCP_NODELAY",
            "--port=" + world.port(),
            "--files-from=" + list,
            "/",
            user + "@127.0.0.1::tessary/"};
}

// The list's names from "/", each an argument of its own that "/./" keeps relative, as the
// stand-in transfer tool hands them to its rsync.
QStringList Scene::namedRsync(const QString& list, const QString& user) const {
    QStringList arguments{"-t", "-z", "--relative", "--sockopts=TCP_NODELAY", "--port=" + world.port(), "--"};
    QFile file(list);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith('/'))
                arguments << "/." + QFile::decodeName(line);
    arguments << user + "@127.0.0.1::tessary/";
    return arguments;
}

void Scene::clearStored(const QString& user) const {
    const QString folder = world.storage() + "/data/" + user;
    for (const QString& entry :
         QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(folder + "/" + entry).removeRecursively();
}

Scene& scene() {
    return *gScene;
}

void runProgram(const QString& program, RsyncRun& run) {
    // No run may pay for the writes of the one before still going to disk.
    ::sync();
    if (program.isEmpty()) {
        run.error = "the program is not installed";
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RSYNC_PASSWORD", kPassword);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double processor = ProcessorClock::seconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    process.start(program, run.arguments);
    const bool finished = process.waitForFinished(kRunTimeoutSeconds * 1000);
    run.ms = timer.elapsed();
    run.processorSeconds = ProcessorClock::seconds(RUSAGE_CHILDREN) - processor;
    run.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.error = run.ok ? QString() : QString::fromLocal8Bit(process.readAllStandardError());
}

void runRsync(RsyncRun& run) {
    runProgram(QStandardPaths::findExecutable("rsync"), run);
}

} // namespace backupbench
