/*
 * Sends the entries of a file list into the account's folder, skipping files that are already the
 * same and keeping the version a changed file replaces. run() feeds entries to uploadEntry(),
 * which decides what to do and calls copyFile() for the data. copyFile() writes to a staged file,
 * slowed by pace() and interrupted through keepGoing(), which also carries out a pause. Failures
 * and a full quota are noted in members and turned into the exit status at the end; a cancel stops
 * the loop at once.
 */
#include "OrkaUpload.h"

#include "PrivateFolder.h"
#include "StagedFile.h"
#include "StopSignal.h"
#include "StoredVersions.h"
#include "ToolFailure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace {

const ToolVariant& orka() {
    static const ToolVariant variant = ToolVariant::fromProgramName("orka");
    return variant;
}

// Adds up the files at every depth, hidden ones included; a folder that does not exist gives 0.
qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// stat() follows links, so a link is judged by the file it points to.
bool statOf(const QString& path, struct stat* status) {
    return stat(QFile::encodeName(path).constData(), status) == 0;
}

} // namespace

OrkaUpload::OrkaUpload(const ToolCommandLine& commandLine, const RemoteTarget& target,
                       const StandinAccount& account, const StandinStorage& storage, const FileList& list,
                       ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mStorage(storage), mList(list),
      mOutput(output), mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")),
      mTally(list.sendableBytes()) {}

int OrkaUpload::run() {
    mUsedBytes = folderBytes(mStorage.dataFolder(mAccount.user()));
    mSinceControl.start();
    mSinceProgress.start();
    // This call can block: with a pause in force it returns once the pause is lifted or the run is
    // cancelled.
    bool cancelled = !keepGoing(true);
    // The rate is set when data starts to move: after a pause that was in force at the start.
    mRateBytesPerSecond = ControlFiles::rateFor(mAccount.linkRateKBps(), mControl.throttlePercent()) * 1024;
    mPaceClock.start();
    for (const FileList::Entry& entry : mList.entries()) {
        if (cancelled || !uploadEntry(entry, &cancelled))
            break;
    }
    // The order sets which outcome is told when several apply: a cancel first, then the quota,
    // then failed files. After a quota refusal the general failure line is not printed.
    if (cancelled) {
        mOutput.error(ToolFailure::tail(orka(), 20));
        return 20;
    }
    if (mQuotaExceeded) {
        mOutput.error("nvorka error: some files could not be transferred due to quota over limit (code 23)");
        return 23;
    }
    if (mFailedFiles > 0) {
        mOutput.error(ToolFailure::tail(orka(), 23));
        return 23;
    }
    return 0;
}

// With "--no-relative" the entry "a/b.txt" lands as "b.txt" directly in the target folder, without
// it as "a/b.txt" below that folder.
QString OrkaUpload::destinationOf(const FileList::Entry& entry) const {
    const QString name =
        mCommandLine.has("--no-relative") ? QFileInfo(entry.relative).fileName() : entry.relative;
    return mStorage.dataFolder(mAccount.user()) + mTarget.path() + "/" + name;
}

void OrkaUpload::fileError(const QString& path, const QString& reason) {
    mOutput.error("IOERROR [" + path + "], : " + reason);
    ++mFailedFiles;
}

void OrkaUpload::report(const ProgressRecord& record) {
    if (!mCommandLine.has("--add-progress"))
        return;
    mOutput.record(mCommandLine.has("--xml-output") ? record.attributeLine() : record.columnLine());
}

// Returns false only for a cancel, with the flag set. Each failure returns true, so that one bad
// entry does not keep the rest from being sent.
bool OrkaUpload::uploadEntry(const FileList::Entry& entry, bool* cancelled) {
    if (!keepGoing(true)) {
        *cancelled = true;
        return false;
    }
    if (entry.escapes) {
        fileError(entry.listed, "Permission denied (13)");
        return true;
    }
    if (!entry.exists) {
        fileError(entry.localPath, "No such file or directory (2)");
        return true;
    }
    const QString destination = destinationOf(entry);
    if (entry.isDirectory) {
        if (!PrivateFolder::ensure(destination))
            fileError(entry.localPath, "Permission denied (13)");
        return true;
    }
    // Anything else, such as a pipe or a device, is passed over without an error or a record.
    if (!entry.isRegularFile)
        return true;
    struct stat source {};
    struct stat stored {};
    const bool hasSource = statOf(entry.localPath, &source);
    const bool existed = statOf(destination, &stored) && S_ISREG(stored.st_mode);
    // Same size and same modification second count as unchanged; fractions of a second are
    // ignored. The record then shows 0 bytes sent.
    if (hasSource && existed && stored.st_size == source.st_size &&
        stored.st_mtim.tv_sec == source.st_mtim.tv_sec) {
        report(mTally.finished(entry.relative, entry.size, 0, ProgressTally::Outcome::InSync));
        return true;
    }
    const qint64 previous = existed ? qint64(stored.st_size) : 0;
    // The quota holds for the account, not for one upload: both engines of a run send at once, so
    // what the account holds is measured again before each file, and measure and copy are one step
    // among the account's uploads.
    std::optional<QLockFile> quotaLock;
    if (mAccount.quotaBytes() > 0) {
        const QString lockPath = mStorage.root() + "/uploads/" + mAccount.user() + ".quota.lock";
        QDir().mkpath(QFileInfo(lockPath).path());
        quotaLock.emplace(lockPath);
        // Waits for another upload that holds the lock. It is released when quotaLock leaves
        // scope, so it covers the copy and every return below.
        quotaLock->lock();
        mUsedBytes = folderBytes(mStorage.dataFolder(mAccount.user()));
    }
    // The size of the file being replaced is taken off first: with 900 bytes used and a quota of
    // 1000, replacing 300 bytes by 350 gives 950 and passes. Reaching the quota exactly passes
    // too.
    if (mAccount.quotaBytes() > 0 && mUsedBytes - previous + entry.size > mAccount.quotaBytes()) {
        mOutput.error("IOERROR [" + entry.localPath + "], : [skipped-over limit]");
        mQuotaExceeded = true;
        // The run goes on, since a smaller file later in the list may still fit.
        return true;
    }
    // The storage keeps what the upload replaces as the file's next version.
    if (existed && !StoredVersions::keep(destination)) {
        fileError(entry.localPath, "Permission denied (13)");
        return true;
    }
    switch (copyFile(entry, destination, 0)) {
    case CopyResult::Cancelled:
        *cancelled = true;
        return false;
    // copyFile() has already reported and counted the failure.
    case CopyResult::Failed:
        return true;
    case CopyResult::Done:
        break;
    }
    mUsedBytes += entry.size - previous;
    report(mTally.finished(entry.relative, entry.size, entry.size,
                           existed ? ProgressTally::Outcome::Incremental : ProgressTally::Outcome::Full));
    return true;
}

// Returns Done only after the commit; until then the data is in the staged file and not under the
// destination name.
OrkaUpload::CopyResult OrkaUpload::copyFile(const FileList::Entry& entry, const QString& destination,
                                            qint64 sent) {
    QFile input(entry.localPath);
    if (!input.open(QIODevice::ReadOnly)) {
        fileError(entry.localPath, "Permission denied (13)");
        return CopyResult::Failed;
    }
    const QFileInfo target(destination);
    if (target.isDir() || !PrivateFolder::ensure(target.path())) {
        fileError(entry.localPath, "Permission denied (13)");
        return CopyResult::Failed;
    }
    StagedFile staged(destination);
    if (!staged.open()) {
        fileError(entry.localPath, "No space left on device (28)");
        return CopyResult::Failed;
    }
    QIODevice& output = staged.device();
    // A source that cannot be read to the length it had when opened (a read error, or cut short
    // while it was read) fails as a whole: the temporary goes, and whatever was stored stays.
    const qint64 length = input.size();
    // At 102400 bytes per second a chunk is 10240 bytes; from 655360 upwards it stays at 65536.
    // Without a rate the reads are larger, as no sleep follows them.
    const qint64 chunk =
        mRateBytesPerSecond > 0 ? std::clamp<qint64>(mRateBytesPerSecond / 10, 1024, 64 * 1024) : 256 * 1024;
    qint64 read = 0;
    while (!input.atEnd()) {
        const QByteArray bytes = input.read(chunk);
        if (bytes.isEmpty() && input.error() != QFile::NoError)
            break;
        read += bytes.size();
        if (output.write(bytes) != bytes.size()) {
            fileError(entry.localPath, "No space left on device (28)");
            return CopyResult::Failed;
        }
        sent += bytes.size();
        pace(bytes.size());
        // The timer runs on across files, so a series of small ones need not produce a record each
        // time. The last chunk is left out because the finished record covers it.
        if (mSinceProgress.elapsed() >= 500 && sent < entry.size) {
            mSinceProgress.restart();
            report(mTally.underWay(entry.relative, entry.size, sent));
        }
        if (!keepGoing())
            return CopyResult::Cancelled;
    }
    // The length test catches a file cut short without a read error: 600 bytes read of 1000 fail,
    // while a file that grew meanwhile passes.
    if (input.error() != QFile::NoError || read < length) {
        fileError(entry.localPath, "Input/output error (5)");
        return CopyResult::Failed;
    }
    if (!staged.commit(entry.localPath)) {
        fileError(entry.localPath, "Permission denied (13)");
        return CopyResult::Failed;
    }
    return CopyResult::Done;
}

// Returns false once the run is to end. Without "now" the control files are looked at no more than
// once in 200 ms, so the call is cheap enough to make after every chunk; uploadEntry() passes true
// to get a fresh answer before each file.
bool OrkaUpload::keepGoing(bool now) {
    if (!now && mSinceControl.elapsed() < 200)
        return true;
    mSinceControl.restart();
    if (StopSignal::received() || mControl.cancelRequested())
        return false;
    if (!mControl.paused())
        return true;
    while (mControl.paused()) {
        QThread::msleep(100);
        // Asked inside the hold as well, or a paused run could not be cancelled.
        if (StopSignal::received() || mControl.cancelRequested())
            return false;
    }
    // No catching up for the time spent holding.
    mPaceClock.restart();
    // Has to be cleared along with the clock: bytes sent before the pause, set against a clock at
    // zero, would look far ahead of schedule and cause needless sleeps.
    mPacedBytes = 0;
    return true;
}

// Sleeps when the data sent is ahead of the link rate. At 102400 bytes per second, 10240 bytes are
// due after 100 ms; if 30 ms have passed, it sleeps 70. The limit of 150 ms lets copyFile() get
// back to keepGoing() soon, and a remaining lead is made up after later chunks because both totals
// are cumulative.
void OrkaUpload::pace(qint64 bytesThisChunk) {
    if (mRateBytesPerSecond <= 0)
        return;
    mPacedBytes += bytesThisChunk;
    const qint64 due = mPacedBytes * 1000 / mRateBytesPerSecond;
    const qint64 ahead = due - mPaceClock.elapsed();
    if (ahead > 0)
        QThread::msleep(ulong(std::min<qint64>(ahead, 150)));
}
