#include "StandinWorld.h"

#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "ToolRunRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

StandinWorld::StandinWorld(const QVariantMap& configuration)
    : mStorage(mRoot.path("storage")), mServices(mStorage) {
    // The services have already started in the initializer list. The variable belongs to the whole
    // process, and the tools get it later through systemEnvironment(); the destructor removes it,
    // so two worlds must not overlap.
    qputenv("NORVANE_STANDIN_STORAGE", mStorage.toUtf8());
    // The configuration is read once per process: the services' places go into the table before
    // anything reads it.
    QVariantMap table = PropertyList::readDictionary(mRoot.localizableTablePath());
    table.insert(mServices.configuration());
    // The later insert wins: a value the test gives replaces the services' value under the same
    // key.
    table.insert(configuration);
    PropertyList::write(mRoot.localizableTablePath(), table);
    pointWebManagementAtSite();
    for (const char* key : {"ExecuterPath", "SchedulerExecuterPath", "ExecuterPathOrka"}) {
        const QString configured = TSLocalizedString(key);
        // A link needs its folder to exist. A configured path "/x/bin/tool" becomes a link to
        // "tool" in the build's standins folder.
        QDir().mkpath(QFileInfo(configured).path());
        QFile::link(builtToolFolder() + "/" + QFileInfo(configured).fileName(), configured);
    }
}

// The site's URLs name the account service's HTTPS port; a brand-B URL keeps its host as the
// path's first folder, for the site to check.
void StandinWorld::pointWebManagementAtSite() {
    QVariantMap table = PropertyList::readDictionary(mRoot.webManagementTablePath());
    for (const char* key : {"WMCheckCGI", "WMGETCGI", "WMPOSTCGI"}) {
        const QString url = table.value(key).toString();
        const qsizetype hostStart = url.indexOf("://") + 3;
        const qsizetype hostEnd = url.indexOf('/', hostStart);
        if (hostStart < 3 || hostEnd < 0)
            continue;
        const QString host = url.mid(hostStart, hostEnd - hostStart);
        const QString site = QString("127.0.0.1:%1").arg(mServices.httpsPort()) + (host == "%@" ? "/%@" : "");
        table.insert(key, url.left(hostStart) + site + url.mid(hostEnd));
    }
    PropertyList::write(mRoot.webManagementTablePath(), table);
}

StandinWorld::~StandinWorld() {
    qunsetenv("NORVANE_STANDIN_STORAGE");
}

QString StandinWorld::stored(const QString& user, const QString& accountPath) const {
    return mStorage + "/data/" + user + "/" + accountPath;
}

// Replaces the user's whole entry: a value left out of the new map is gone, not kept from before.
void StandinWorld::putAccount(const QString& user, const QVariantMap& values) {
    QVariantMap table = PropertyList::readDictionary(mStorage + "/accounts.plist");
    table.insert(user, values);
    PropertyList::write(mStorage + "/accounts.plist", table);
}

// Copies the user's data tree to snapshots/<user>/<number>, keeping relative paths, so
// data/u/a/b.txt goes to snapshots/u/3/a/b.txt. The first entry that fails ends the copy, and what
// was made until then stays. QFile::copy does not overwrite, so a number already used fails at the
// first file that is there.
bool StandinWorld::takeSnapshot(const QString& user, int number) {
    const QString data = mStorage + "/data/" + user;
    const QString snapshot = mStorage + "/snapshots/" + user + "/" + QString::number(number);
    if (!QDir().mkpath(snapshot))
        return false;
    QDirIterator walk(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        const QString copy = snapshot + "/" + QDir(data).relativeFilePath(entry.filePath());
        // A link to a folder counts as a folder here and becomes an empty one, since the walk does
        // not follow links. Files are copied and then made read-only.
        const bool made = entry.isDir() ? QDir().mkpath(copy)
                                        : QFile::copy(entry.filePath(), copy) &&
                                              QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadUser);
        if (!made)
            return false;
    }
    return true;
}

QVariantMap StandinWorld::classicAccount(const QString& password) const {
    return {{"password", password}, {"kind", "classic"}, {"state", "active"}, {"storageServer", "127.0.0.1"}};
}

QVariantMap StandinWorld::orkaAccount(const QString& password) const {
    return {{"password", password}, {"kind", "orka"}, {"state", "active"}, {"storageServer", "127.0.0.1"}};
}

QString StandinWorld::makeFile(const QString& relative, const QByteArray& contents) {
    const QString path = mRoot.path(relative);
    writeText(path, contents);
    return path;
}

QString StandinWorld::writeList(const QString& relative, const QStringList& lines) {
    return makeFile(relative, lines.join('\n').toUtf8());
}

QStringList StandinWorld::classicEngineArguments(const QString& errorLog, const QString& list,
                                                 const QString& destination) const {
    return {"--relative",
            "-z",
            "--compress",
            "-v",
            "-t",
            "--inplace",
            "--bwlimit=32765",
            "--timeout=900",
            "--port=" + port(),
            "--errlog-from=" + errorLog,
            "--progress",
            "--block-size=30720",
            "--files-from=" + list,
            "/",
            destination};
}

QStringList StandinWorld::orkaEngineArguments(const QString& errorLog, const QString& throttleFile,
                                              const QString& cancelFile, const QString& list,
                                              const QString& destination, const QString& keyFile) const {
    QStringList arguments{"--relative",
                          "--add-progress",
                          "--xml-output",
                          "--timeout=900",
                          "--errlog-from=" + errorLog,
                          "--temp=" + path("run"),
                          "--port=443",
                          "--bw-file=" + throttleFile,
                          "--proxy="};
    // The option is left out when there is no key file, not passed empty. Source and destination
    // stay last in either case.
    if (!keyFile.isEmpty())
        arguments << "--pvt-key=" + keyFile;
    arguments << "--chk-cancel=" + cancelFile << "--files-from=" + list << "/" << destination;
    return arguments;
}

QList<QStringList> StandinWorld::toolRuns() const {
    QList<QStringList> runs;
    // The first element of each record is dropped before the tests see it.
    for (const QStringList& run : ToolRunRecord::all(StandinStorage(mStorage)))
        runs << run.mid(1);
    return runs;
}

WebManagementQueue StandinWorld::webManagementQueue(const QString& user, const QString& host) const {
    return WebManagementQueue(StandinStorage(mStorage), user, host);
}

QString StandinWorld::tool(const QString& key) const {
    return TSLocalizedString(key);
}

// The caller owns the process, and destroying a QProcess that still runs kills it, so the pointer
// must be held for as long as the tool is needed.
std::unique_ptr<QProcess> StandinWorld::start(const QString& key, const QStringList& arguments,
                                              const QMap<QString, QString>& environment) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Passwords set in the test program's own environment must not reach the tool. A test that
    // wants one passes it in the map, which is applied after the removal.
    variables.remove("RSYNC_PASSWORD");
    variables.remove("ORKA_PASSWORD");
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        variables.insert(it.key(), it.value());
    process->setProcessEnvironment(variables);
    process->start(tool(key), arguments);
    process->waitForStarted();
    return process;
}

StandinWorld::Result StandinWorld::run(const QString& key, const QStringList& arguments,
                                       const QMap<QString, QString>& environment) const {
    std::unique_ptr<QProcess> process = start(key, arguments, environment);
    process->waitForFinished(60000);
    // A tool that a signal ended has no exit code of its own; -1 stands for it.
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            process->readAllStandardOutput(), process->readAllStandardError()};
}

QString StandinWorld::startScript() {
    return QDir::cleanPath(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/../standins/start");
}

StandinWorld::Result StandinWorld::runScript(const QStringList& arguments, int input) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value already in the environment wins over the service built beside the tests.
    if (!environment.contains("NORVANE_ACCOUNT_SERVICE"))
        environment.insert("NORVANE_ACCOUNT_SERVICE", builtToolFolder() + "/norvane-account-service");
    process.setProcessEnvironment(environment);
    // This runs in the child before the script starts, after QProcess has set up the standard
    // streams. The copy made by dup2 does not carry close-on-exec, so the script keeps the pipe's
    // read end although StandinServices opened the pipe with O_CLOEXEC.
    if (input >= 0)
        process.setChildProcessModifier([input] { ::dup2(input, STDIN_FILENO); });
    process.start(startScript(), arguments);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// The test program lives in <build>/tests, the tool in <build>/standins.
QString StandinWorld::builtToolFolder() {
    // The link names the running program itself, whatever the current folder or the name it was
    // called by.
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    return QDir::cleanPath(QFileInfo(self).path() + "/../standins");
}

bool StandinWorld::processRuns(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A process that has ended keeps its /proc entry until its parent collects it, so the
        // entry alone does not prove that it runs.
        if (line.startsWith("State:"))
            return !line.contains("Z (zombie)") && !line.contains("X (dead)");
    }
    return false;
}

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed makes the bytes the same in each run, and a shorter result equals the start
    // of a longer one.
    QRandomGenerator generator(4711);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    // The marker tells a file that could not be opened from an empty one, which gives an empty
    // array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

qint64 bytesUnder(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Adds up file lengths, not disk blocks, so a sparse file counts with its full length.
        total += it.fileInfo().size();
    }
    return total;
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator gives no fixed order; sorting lets tests compare the list with an expected one.
    files.sort();
    return files;
}

QString makeFileNamedByBytes(const QString& folder, const QByteArray& name, const QByteArray& contents) {
    QDir().mkpath(folder);
    // The name stays raw bytes up to the system call, so it need not be valid UTF-8. In the
    // returned path fromUtf8 puts a replacement character for invalid bytes, so for such a name
    // that path does not lead back to the file.
    const QByteArray path = QFile::encodeName(folder) + "/" + name;
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return {};
    const bool written = ::write(file, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(file);
    return written ? folder + "/" + QString::fromUtf8(name) : QString();
}

QStringList foldersUnder(const QString& folder) {
    QStringList folders;
    // Links to folders are left out, so the list holds real folders only.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(folder).relativeFilePath(it.next());
    folders.sort();
    return folders;
}

void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

namespace {

// The switch's key as the stand-in names it; the tests do not link the stand-ins' own classes.
const char* const kDropNextConnections = ".dropNextConnections";

} // namespace

void setConnectionsToDrop(const QString& storage, int count) {
    QVariantMap table = PropertyList::readDictionary(storage + "/accounts.plist");
    // The switch lies beside the user names that putAccount() uses as keys, so no test user may
    // bear a switch's name.
    table.insert(kDropNextConnections, count);
    PropertyList::write(storage + "/accounts.plist", table);
}

void setReplyDelaySeconds(const QString& storage, int seconds) {
    QVariantMap table = PropertyList::readDictionary(storage + "/accounts.plist");
    table.insert(QStringLiteral(".replyDelaySeconds"), seconds);
    PropertyList::write(storage + "/accounts.plist", table);
}

void setReplyFault(const QString& storage, const QString& fault) {
    QVariantMap table = PropertyList::readDictionary(storage + "/accounts.plist");
    table.insert(QStringLiteral(".replyFault"), fault);
    PropertyList::write(storage + "/accounts.plist", table);
}

int connectionsToDrop(const QString& storage) {
    // Reads the file afresh at each call; a switch that was never set gives 0.
    return PropertyList::readDictionary(storage + "/accounts.plist").value(kDropNextConnections).toInt();
}
