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

// A record of a file under way is printed at most this often.
constexpr qint64 kProgressIntervalMs = 250;
// Without a rate, a transfer is taken to move this fast (a fast local link).
constexpr qint64 kUnthrottledBytesPerSecond = 256LL * 1024 * 1024;

// rsync reports a file under way only with "--progress", which costs time on every file; it is
// asked for only when a file of the batch may take longer than the interval between records.
bool progressMatters(qint64 largestFile, qint64 rateKBps) {
    const qint64 bytesPerSecond = rateKBps > 0 ? rateKBps * 1024 : kUnthrottledBytesPerSecond;
    return largestFile > bytesPerSecond * kProgressIntervalMs / 1000;
}

} // namespace

ClassicUpload::ClassicUpload(const ToolCommandLine& commandLine, const RemoteTarget& target,
                             const StandinAccount& account, const FileList& list, const ToolProxy& proxy,
                             ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mList(list),
      mRsyncProxy(proxy.rsyncProxy()), mOutput(output),
      mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")),
      mTally(list.sendableBytes()) {
    connect(&mPollTimer, &QTimer::timeout, this, &ClassicUpload::poll);
}

int ClassicUpload::run() {
    reportListProblems();
    if (!planBatches()) {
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

// Each name is sent once, under the name rsync reports it by; the list batch's names, when
// there is one, go into a file that rsync reads separated by NUL, so that no byte of a name
// can split it.
bool ClassicUpload::planBatches() {
    const bool relative = !mCommandLine.has("--no-relative");
    RsyncNameBatches batches(mCommandLine.operands().at(0), RsyncNameBatches::budget());
    for (const FileList::Entry& entry : mList.entries()) {
        if (entry.escapes || !entry.exists)
            continue;
        const QString rsyncName = relative ? entry.relative : QFileInfo(entry.relative).fileName();
        if (mEntryByRsyncName.contains(rsyncName))
            continue;
        mEntryByRsyncName.insert(rsyncName, entry);
        batches.add(entry.relative, entry.size);
    }
    mBatches = batches.batches();
    if (mBatches.isEmpty() || !mBatches.last().readsList())
        return true;
    mSendList.setFileTemplate(QDir::tempPath() + "/norvane-transfer-tool-list-XXXXXX");
    if (!mSendList.open())
        return false;
    const QByteArray& contents = mBatches.last().list;
    const bool written = mSendList.write(contents) == contents.size() && mSendList.flush();
    mSendList.close();
    return written;
}

QStringList ClassicUpload::rsyncArguments(const RsyncNameBatches::Batch& batch) const {
    QStringList arguments{"-8", "-ii", "--out-format=" + RsyncOutputReader::outFormat(), "--mkpath"};
    // A named folder is made, not walked, as with a list.
    if (batch.readsList())
        arguments << "--from0"
                  << "--files-from=" + mSendList.fileName();
    else
        arguments << "--dirs";
    if (progressMatters(batch.largestFile, mRateKBps))
        arguments << "--progress";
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
    if (mRateKBps > 0)
        arguments << "--bwlimit=" + QString::number(mRateKBps);
    // Nothing after this is an option, whatever it begins with.
    arguments << "--";
    if (batch.readsList()) {
        const QString source = mCommandLine.operands().at(0);
        arguments << (source.endsWith('/') ? source : source + "/");
    } else {
        arguments << batch.arguments;
    }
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
    if (!mChild) {
        if (!paused)
            startNextBatch();
        return;
    }
    if (paused)
        mChild->pause();
    else
        mChild->resume();
}

// The rate is set once, when the transfer starts: the throttle file's share of the line
// speed, where the line speed is the "--bwlimit=" given, or the account's simulated link
// when that is slower.
qint64 ClassicUpload::startRate() const {
    qint64 base = mCommandLine.number("--bwlimit", 0);
    const qint64 link = mAccount.linkRateKBps();
    if (link > 0 && (base == 0 || link < base))
        base = link;
    return ControlFiles::rateFor(base, mControl.throttlePercent());
}

void ClassicUpload::startNextBatch() {
    if (mRateKBps < 0) {
        mRateKBps = startRate();
        mSinceProgress.start();
    }
    const RsyncNameBatches::Batch& batch = mBatches.at(mNextBatch++);
    mChild = std::make_unique<RsyncChild>();
    connect(mChild.get(), &RsyncChild::outputArrived, this, &ClassicUpload::readOutput);
    connect(mChild.get(), &RsyncChild::errorArrived, this, &ClassicUpload::readErrors);
    // The child is let go only after it has finished signalling.
    connect(mChild.get(), &RsyncChild::ended, this, &ClassicUpload::batchEnded, Qt::QueuedConnection);
    mChild->start(rsyncArguments(batch), qEnvironmentVariable("RSYNC_PASSWORD"), mRsyncProxy);
}

// Failed files let the next batch go on; any other failure, or a stop, ends the run.
void ClassicUpload::batchEnded(int rsyncExitCode) {
    mChild.reset();
    if (mCancelled || rsyncExitCode < 0) {
        finish(-1);
        return;
    }
    if (rsyncExitCode == 23 || rsyncExitCode == 24) {
        mSomeFilesFailed = true;
    } else if (rsyncExitCode != 0) {
        finish(rsyncExitCode);
        return;
    }
    if (mNextBatch < mBatches.size())
        poll();
    else
        finish(mSomeFilesFailed ? 23 : 0);
}

QString ClassicUpload::recordName(const QString& rsyncName) const {
    const auto it = mEntryByRsyncName.constFind(rsyncName);
    return it == mEntryByRsyncName.cend() ? rsyncName : it->relative;
}

void ClassicUpload::readOutput(const QByteArray& bytes) {
    QStringList records;
    for (const RsyncOutputReader::Event& event : mReader.feed(bytes)) {
        if (event.type == RsyncOutputReader::Event::Type::FileProgress) {
            const auto it = mEntryByRsyncName.constFind(event.name);
            if (it == mEntryByRsyncName.cend() || event.bytes >= it->size ||
                mSinceProgress.elapsed() < kProgressIntervalMs)
                continue;
            mSinceProgress.restart();
            records << mTally.underWay(it->relative, it->size, event.bytes).columnLine();
            continue;
        }
        if (event.itemized.size() < 2 || event.itemized.at(1) != 'f')
            continue;
        const ProgressTally::Outcome outcome = ProgressTally::outcomeOf(event.itemized);
        const qint64 sent = outcome == ProgressTally::Outcome::InSync ? 0 : event.bytes;
        records << mTally.finished(recordName(event.name), event.length, sent, outcome).columnLine();
    }
    if (!records.isEmpty())
        mOutput.records(records);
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
