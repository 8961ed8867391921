#include "ClassicUpload.h"

#include "StopSignal.h"
#include "ToolFailure.h"

#include <QDir>
#include <QFileInfo>

namespace {

const ToolVariant& classic() {
    static const ToolVariant variant = ToolVariant::fromProgramName("rsync");
    return variant;
}

} // namespace

ClassicUpload::ClassicUpload(const ToolCommandLine& commandLine, const RemoteTarget& target,
                             const StandinAccount& account, const FileList& list, ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mList(list), mOutput(output),
      mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")),
      mTally(list.sendableBytes()) {
    connect(&mPollTimer, &QTimer::timeout, this, &ClassicUpload::poll);
}

int ClassicUpload::run() {
    reportListProblems();
    if (!writeSendList()) {
        const ToolFailure failure = ToolFailure::withTail(
            classic(), 11, {"rsync: cannot write a temporary file list: " + mSendList.errorString()});
        for (const QString& line : failure.lines)
            mOutput.error(line);
        return failure.code;
    }
    if (mEntryByRsyncName.isEmpty()) {
        if (mFailedFiles > 0)
            mOutput.error(ToolFailure::tail(classic(), 23));
        return mFailedFiles > 0 ? 23 : 0;
    }
    if (RsyncChild::program().isEmpty()) {
        mOutput.error("rsync: failed to exec rsync: No such file or directory (2)");
        mOutput.error(ToolFailure::tail(classic(), 14));
        return 14;
    }
    QEventLoop loop;
    mLoop = &loop;
    mPollTimer.start(200);
    QTimer::singleShot(0, this, &ClassicUpload::poll);
    loop.exec();
    mLoop = nullptr;
    mPollTimer.stop();
    return mExitCode;
}

void ClassicUpload::reportListProblems() {
    for (const FileList::Entry& entry : mList.entries()) {
        if (entry.escapes) {
            mOutput.error("SFERROR: \"" + entry.listed + "\",\"Permission denied\"");
            ++mFailedFiles;
        } else if (!entry.exists) {
            mOutput.error("SFERROR: \"" + entry.localPath + "\",\"No such file or directory\"");
            ++mFailedFiles;
        }
    }
}

// rsync reads the names separated by NUL, so that no byte of a name can split it.
bool ClassicUpload::writeSendList() {
    mSendList.setFileTemplate(QDir::tempPath() + "/norvane-transfer-tool-list-XXXXXX");
    if (!mSendList.open())
        return false;
    const bool relative = !mCommandLine.has("--no-relative");
    QByteArray contents;
    for (const FileList::Entry& entry : mList.entries()) {
        if (entry.escapes || !entry.exists)
            continue;
        contents += entry.relative.toUtf8() + '\0';
        const QString rsyncName = relative ? entry.relative : QFileInfo(entry.relative).fileName();
        if (!mEntryByRsyncName.contains(rsyncName))
            mEntryByRsyncName.insert(rsyncName, entry);
    }
    const bool written = mSendList.write(contents) == contents.size() && mSendList.flush();
    mSendList.close();
    return written;
}

QStringList ClassicUpload::rsyncArguments(qint64 rateKBps) const {
    QStringList arguments{"-8",
                          "--from0",
                          "--files-from=" + mSendList.fileName(),
                          "-ii",
                          "--out-format=" + RsyncOutputReader::outFormat(),
                          "--progress",
                          "--mkpath"};
    if (mCommandLine.count('t') > 0)
        arguments << "-t";
    if (mCommandLine.count('z') > 0 || mCommandLine.has("--compress"))
        arguments << "-z";
    if (mCommandLine.has("--inplace"))
        arguments << "--inplace";
    arguments << (mCommandLine.has("--no-relative") ? "--no-relative" : "--relative");
    for (const char* option : {"--timeout", "--block-size", "--port"}) {
        if (mCommandLine.hasValue(option))
            arguments << QString::fromLatin1(option) + "=" + mCommandLine.value(option);
    }
    if (rateKBps > 0)
        arguments << "--bwlimit=" + QString::number(rateKBps);
    const QString source = mCommandLine.operands().at(0);
    arguments << (source.endsWith('/') ? source : source + "/");
    arguments << mTarget.user() + "@" + mTarget.host() + "::" + mTarget.module() + mTarget.path() + "/";
    return arguments;
}

void ClassicUpload::poll() {
    if (mDone)
        return;
    if (StopSignal::received() || mControl.cancelRequested()) {
        if (!mCancelled) {
            mCancelled = true;
            if (mChild && mChild->isRunning())
                mChild->stop();
            else
                finish(-1);
        }
        return;
    }
    const bool paused = mControl.paused();
    if (!mStarted) {
        if (!paused)
            startTransfer();
        return;
    }
    if (mChild) {
        if (paused)
            mChild->pause();
        else
            mChild->resume();
    }
}

// The rate is set once, when the transfer starts: the throttle file's share of the line
// speed, where the line speed is the "--bwlimit=" given, or the account's simulated link
// when that is slower.
void ClassicUpload::startTransfer() {
    mStarted = true;
    qint64 base = mCommandLine.number("--bwlimit", 0);
    const qint64 link = mAccount.linkRateKBps();
    if (link > 0 && (base == 0 || link < base))
        base = link;
    const qint64 rate = ControlFiles::rateFor(base, mControl.throttlePercent());
    mChild = std::make_unique<RsyncChild>();
    connect(mChild.get(), &RsyncChild::outputArrived, this, &ClassicUpload::readOutput);
    connect(mChild.get(), &RsyncChild::errorArrived, this, &ClassicUpload::readErrors);
    connect(mChild.get(), &RsyncChild::ended, this, &ClassicUpload::finish);
    mSinceProgress.start();
    mChild->start(rsyncArguments(rate), qEnvironmentVariable("RSYNC_PASSWORD"));
}

QString ClassicUpload::recordName(const QString& rsyncName) const {
    const auto it = mEntryByRsyncName.constFind(rsyncName);
    return it == mEntryByRsyncName.cend() ? rsyncName : it->relative;
}

void ClassicUpload::readOutput(const QByteArray& bytes) {
    for (const RsyncOutputReader::Event& event : mReader.feed(bytes)) {
        if (event.type == RsyncOutputReader::Event::Type::FileProgress) {
            const auto it = mEntryByRsyncName.constFind(event.name);
            if (it == mEntryByRsyncName.cend() || event.bytes >= it->size || mSinceProgress.elapsed() < 250)
                continue;
            mSinceProgress.restart();
            mOutput.record(mTally.underWay(it->relative, it->size, event.bytes).columnLine());
            continue;
        }
        if (event.itemized.size() < 2 || event.itemized.at(1) != 'f')
            continue;
        ProgressTally::Outcome outcome = ProgressTally::Outcome::InSync;
        qint64 sent = 0;
        if (event.itemized.at(0) == '<') {
            outcome = event.itemized.mid(2).startsWith("+++++++++") ? ProgressTally::Outcome::Full
                                                                    : ProgressTally::Outcome::Incremental;
            sent = event.bytes;
        }
        mOutput.record(mTally.finished(recordName(event.name), event.length, sent, outcome).columnLine());
    }
}

// Per-file errors are reported at once; rsync's other messages are held until the end and
// reported only when the run fails, so that a successful run leaves standard error empty.
// rsync's closing "rsync error:" line is replaced by the tool's own.
void ClassicUpload::readErrors(const QByteArray& bytes) {
    mPendingErrors += bytes;
    qsizetype end = 0;
    while ((end = mPendingErrors.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(mPendingErrors.left(end)).trimmed();
        mPendingErrors.remove(0, end + 1);
        if (line.isEmpty() || line.startsWith("rsync error:") || line.startsWith("rsync warning:"))
            continue;
        const QString fileError = RsyncOutputReader::fileErrorLine(line);
        if (fileError.isEmpty()) {
            mHeldErrors.append(line);
        } else {
            mOutput.error(fileError);
            ++mFailedFiles;
        }
    }
}

void ClassicUpload::finish(int rsyncExitCode) {
    if (mDone)
        return;
    mDone = true;
    if (!mPendingErrors.isEmpty())
        readErrors("\n");
    int code = rsyncExitCode;
    if (mCancelled || rsyncExitCode < 0)
        code = 20;
    else if (rsyncExitCode == 24 || (rsyncExitCode == 0 && mFailedFiles > 0))
        code = 23;
    if (code != 0 && code != 20) {
        for (const QString& line : mHeldErrors)
            mOutput.error(line);
    }
    if (code != 0)
        mOutput.error(ToolFailure::tail(classic(), code));
    mExitCode = code;
    if (mLoop)
        mLoop->quit();
}
