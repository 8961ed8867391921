/*
 * Downloads the listed account paths with an rsync child and turns its output into the tool's
 * records. run() checks the destination, writes the list, starts the child and waits in a local
 * event loop, while signals drive readOutput(), readErrors() and poll(). Error lines are held back
 * until finish(), which maps the child's status to the exit code, prints them only on failure and
 * ends the loop.
 */
#include "ClassicDownload.h"

#include "RsyncOutputReader.h"
#include "StopSignal.h"
#include "ToolFailure.h"
#include "ToolVariant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

ToolVariant classic() {
    return ToolVariant::fromProgramName(QStringLiteral("norvane-transfer-tool"));
}

} // namespace

ClassicDownload::ClassicDownload(const ToolCommandLine& commandLine, const RemoteTarget& source,
                                 const ToolProxy& proxy, ToolOutput& output)
    : mCommandLine(commandLine), mSource(source), mRsyncProxy(proxy.rsyncProxy()), mOutput(output),
      mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")) {
    connect(&mPollTimer, &QTimer::timeout, this, &ClassicDownload::poll);
}

int ClassicDownload::run() {
    const QString destination = mCommandLine.operands().at(1);
    QString error;
    // The first failing check supplies the message. The result of writeReceiveList() is not needed
    // here, because it fills the error text whenever it fails.
    if (!QFileInfo(destination).isDir())
        error = "rsync: mkdir \"" + destination + "\" failed: No such file or directory (2)";
    else if (RsyncChild::program().isEmpty())
        error = "rsync: the rsync client is not installed";
    else
        writeReceiveList(&error);
    if (!error.isEmpty()) {
        for (const QString& line : ToolFailure::withTail(classic(), 11, {error}).lines)
            mOutput.error(line);
        return 11;
    }
    mChild = std::make_unique<RsyncChild>();
    connect(mChild.get(), &RsyncChild::outputArrived, this, &ClassicDownload::readOutput);
    connect(mChild.get(), &RsyncChild::errorArrived, this, &ClassicDownload::readErrors);
    connect(mChild.get(), &RsyncChild::ended, this, &ClassicDownload::finish);
    mChild->start(rsyncArguments(), qEnvironmentVariable("RSYNC_PASSWORD"), mRsyncProxy);
    mPollTimer.start(200);
    QEventLoop loop;
    mLoop = &loop;
    // The child may already have ended inside start(), when finish() had no loop to quit; entering
    // the loop then would wait forever.
    if (!mDone)
        loop.exec();
    // The loop is a local, so the pointer must not outlast it.
    mLoop = nullptr;
    return mExitCode;
}

// The listed account paths, relative to the module, separated by NUL for rsync. A source below
// the module's root is named in each path before a "/./", which keeps the path after it only: the
// rsync daemon does not find the names of a list under a source folder of a module it does not
// chroot into.
bool ClassicDownload::writeReceiveList(QString* error) {
    QFile list(mCommandLine.value("--files-from"));
    if (!list.open(QIODevice::ReadOnly)) {
        *error = "rsync: failed to open files-from file " + list.fileName() + ": No such file or directory";
        return false;
    }
    // With the source path "/docs", the listed "a/b.txt" becomes "docs/./a/b.txt".
    const QString sourcePrefix = mSource.path().isEmpty() ? QString() : mSource.path().mid(1) + "/./";
    QByteArray contents;
    for (const QByteArray& line : list.readAll().split('\n')) {
        bool escapes = false;
        const QString path = RemoteTarget::normalisedPath("/" + QString::fromUtf8(line), &escapes);
        // One path that climbs out refuses the whole list, before the child is started.
        if (escapes) {
            *error = "rsync: a listed path leaves the module: " + QString::fromUtf8(line);
            return false;
        }
        // A blank line, such as the one after the final newline, leaves no more than the bare
        // slash and is skipped.
        if (path.size() > 1)
            contents += (sourcePrefix + path.mid(1)).toUtf8() + '\0';
    }
    mReceiveList.setFileTemplate(QDir::tempPath() + "/norvane-transfer-tool-list-XXXXXX");
    if (!mReceiveList.open() || mReceiveList.write(contents) != contents.size() || !mReceiveList.flush()) {
        *error = "rsync: cannot write a temporary file list: " + mReceiveList.errorString();
        return false;
    }
    // Closing a QTemporaryFile leaves it on disk. It is removed with this object, so the child can
    // read it by name for the whole run.
    mReceiveList.close();
    return true;
}

QStringList ClassicDownload::rsyncArguments() const {
    QStringList arguments{"-8", "--from0", "--files-from=" + mReceiveList.fileName()};
    // The doubled "i" makes rsync name unchanged files too, so a file already whole at the
    // destination gets its record as well.
    if (reportsProgress())
        arguments << "-ii"
                  << "--out-format=" + RsyncOutputReader::outFormat();
    if (mCommandLine.count('t') > 0)
        arguments << "-t";
    if (mCommandLine.count('z') > 0 || mCommandLine.has("--compress"))
        arguments << "-z";
    for (const char* option : {"--timeout", "--port"}) {
        if (mCommandLine.hasValue(option))
            arguments << QString::fromLatin1(option) + "=" + mCommandLine.value(option);
    }
    // The source is the module's root even for a folder below it, since the list's paths already
    // carry that folder.
    arguments << mSource.user() + "@" + mSource.host() + "::" + mSource.module() + "/";
    const QString destination = mCommandLine.operands().at(1);
    arguments << (destination.endsWith('/') ? destination : destination + "/");
    return arguments;
}

void ClassicDownload::poll() {
    if (mDone || mCancelled || !(StopSignal::received() || mControl.cancelRequested()))
        return;
    // Set before the stop, so that finish() reports 20 whatever status the stopped child ends
    // with, and later polls do not stop it again.
    mCancelled = true;
    mChild->stop();
}

bool ClassicDownload::reportsProgress() const {
    return mCommandLine.has("--progress");
}

// rsync names a received file relative to the source folder; the record names its account path.
void ClassicDownload::readOutput(const QByteArray& bytes) {
    QStringList records;
    for (const RsyncOutputReader::Event& event : mReader.feed(bytes)) {
        // Only regular files make a record: ">f+++++++++" passes, a folder's "cd+++++++++" does
        // not.
        if (event.type != RsyncOutputReader::Event::Type::ItemDone || event.itemized.size() < 2 ||
            event.itemized.at(1) != 'f')
            continue;
        const ProgressTally::Outcome outcome = ProgressTally::outcomeOf(event.itemized);
        // A file found in sync cost no transfer, so it counts 0 received bytes while its full
        // length still goes into the record.
        const qint64 received = outcome == ProgressTally::Outcome::InSync ? 0 : event.bytes;
        bool escapes = false;
        const QString path = RemoteTarget::normalisedPath(mSource.path() + "/" + event.name, &escapes);
        records << mTally.finished(path.mid(1), event.length, received, outcome).columnLine();
    }
    if (!records.isEmpty())
        mOutput.records(records);
}

void ClassicDownload::readErrors(const QByteArray& bytes) {
    // A chunk may end in the middle of a line; the rest waits here until its newline arrives.
    mPendingErrors += bytes;
    qsizetype end = 0;
    while ((end = mPendingErrors.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(mPendingErrors.left(end)).trimmed();
        mPendingErrors.remove(0, end + 1);
        // rsync's own closing summary is dropped because finish() adds the tool's tail instead.
        if (line.isEmpty() || line.startsWith("rsync error:") || line.startsWith("rsync warning:"))
            continue;
        // A file the account no longer holds is named in the per-file form the engines' error
        // reports read, as an upload names a missing source.
        const QString fileError = RsyncOutputReader::fileErrorLine(line);
        mHeldErrors.append(fileError.isEmpty() ? line : fileError);
    }
}

void ClassicDownload::finish(int rsyncExitCode) {
    if (mDone)
        return;
    mDone = true;
    mPollTimer.stop();
    int code = rsyncExitCode;
    // A cancelled run or a negative child status becomes 20. Status 24, rsync's code for vanished
    // source files, is reported as 23, and other codes pass through unchanged.
    if (mCancelled || rsyncExitCode < 0)
        code = 20;
    else if (rsyncExitCode == 24)
        code = 23;
    if (code != 0) {
        for (const QString& line : mHeldErrors)
            mOutput.error(line);
        mOutput.error(ToolFailure::tail(classic(), code));
    }
    mExitCode = code;
    if (mLoop)
        mLoop->quit();
}
