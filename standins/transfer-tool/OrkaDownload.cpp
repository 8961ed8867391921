/*
 * Copies listed account items from the storage into a local folder, paced to the account's link
 * rate. run() checks the list and the target folder, then hands the lines to restore(), which
 * works out both paths, has copy() fill a staged file and commits it. The pace clock and byte
 * count run on across files, so the rate holds for the run as a whole. A failed item is counted
 * and the loop goes on; a cancel ends it.
 */
#include "OrkaDownload.h"

#include "StagedFile.h"
#include "StopSignal.h"
#include "ToolFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

OrkaDownload::OrkaDownload(const ToolCommandLine& commandLine, const RemoteTarget& source,
                           const StandinAccount& account, const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mSource(source), mAccount(account), mStorage(storage), mOutput(output),
      mControl(commandLine.value("--chk-cancel"), commandLine.value("--bw-file")) {}

int OrkaDownload::run() {
    QFile list(mCommandLine.value("--files-from"));
    if (!list.open(QIODevice::ReadOnly)) {
        mOutput.error("nvorka: failed to open files-from file " + list.fileName() +
                      ": No such file or directory");
        return 1;
    }
    const QString target = mCommandLine.operands().at(1);
    if (!QFileInfo(target).isDir()) {
        mOutput.error("nvorka: change_dir \"" + target + "\" failed: No such file or directory (2)");
        return 23;
    }
    // Kept in bytes per second; a value of zero or less switches the pacing in copy() off.
    mRateBytesPerSecond = ControlFiles::rateFor(mAccount.linkRateKBps(), 100) * 1024;
    mPaceClock.start();
    for (const QByteArray& line : list.readAll().split('\n')) {
        // An empty line is skipped, but the cancel is still asked for. restore() returns false for
        // a cancel alone, so a failed item does not end the loop.
        if (cancelled() || (!line.isEmpty() && !restore(QString::fromUtf8(line)))) {
            mOutput.error(ToolFailure::tail(ToolVariant::fromProgramName("orka"), 20));
            return 20;
        }
    }
    return mFailedFiles > 0 ? 23 : 0;
}

bool OrkaDownload::cancelled() {
    return StopSignal::received() || mControl.cancelRequested();
}

// At the link's speed, when the account has one; false when the run was cancelled meanwhile or
// the copy could not be written.
bool OrkaDownload::copy(const QString& stored, QIODevice& output) {
    QFile input(stored);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // A paced chunk is about a tenth of a second of data, so that sleeps stay short: at 524288
    // bytes per second it is 52428 bytes. The bounds keep a very slow link from tiny reads and a
    // fast one from bursts above 65536 bytes.
    const qint64 chunk =
        mRateBytesPerSecond > 0 ? std::clamp<qint64>(mRateBytesPerSecond / 10, 1024, 65536) : 262144;
    while (!input.atEnd()) {
        const QByteArray bytes = input.read(chunk);
        if ((bytes.isEmpty() && input.error() != QFile::NoError) || output.write(bytes) != bytes.size() ||
            cancelled())
            return false;
        if (mRateBytesPerSecond <= 0)
            continue;
        mPacedBytes += bytes.size();
        // The lead over the schedule, in milliseconds: 52428 bytes at 524288 bytes per second are
        // due after 99 ms, so with 20 ms gone the sleep is 79 ms. A sleep is cut at 150 ms to
        // notice a cancel soon; the rest is not lost, as the totals carry it to the next chunk.
        const qint64 ahead = mPacedBytes * 1000 / mRateBytesPerSecond - mPaceClock.elapsed();
        if (ahead > 0)
            QThread::msleep(ulong(std::min<qint64>(ahead, 150)));
    }
    return true;
}

bool OrkaDownload::restore(const QString& listed) {
    bool escapes = false;
    const QString path = RemoteTarget::normalisedPath(mSource.path() + "/" + listed, &escapes);
    if (escapes || path.size() <= 1) {
        fileError(listed, "Permission denied (13)");
        return true;
    }
    const QString stored = mStorage.dataFolder(mAccount.user()) + path;
    const QFileInfo storedInfo(stored);
    const QString target = mCommandLine.operands().at(1);
    // With the path "/Docs/a.txt" and the target "/tmp/out" this gives "/tmp/out/Docs/a.txt" with
    // "--relative" and "/tmp/out/a.txt" without.
    const QString destination =
        target + (mCommandLine.has("--relative") ? path : "/" + QFileInfo(path).fileName());
    // A listed folder is made, not walked, and reported by no record, as the upload does.
    if (storedInfo.isDir() && !storedInfo.isSymLink()) {
        if (!QDir().mkpath(destination))
            fileError(path, "Permission denied (13)");
        return true;
    }
    if (!storedInfo.isFile()) {
        fileError(path, "No such file or directory (2)");
        return true;
    }
    const QFileInfo destinationInfo(destination);
    if (!QDir().mkpath(destinationInfo.path())) {
        fileError(path, "Permission denied (13)");
        return true;
    }
    StagedFile staged(destination);
    if (!staged.open() || !copy(stored, staged.device())) {
        // copy() returns false for a cancel and for a failure alike, so the cancel is asked for
        // again to tell them apart.
        if (cancelled())
            return false;
        fileError(path, "No space left on device (28)");
        return true;
    }
    if (!staged.commit(stored)) {
        fileError(path, "Permission denied (13)");
        return true;
    }
    report(mTally.finished(path.mid(1), storedInfo.size(), storedInfo.size(), ProgressTally::Outcome::Full));
    return true;
}

void OrkaDownload::fileError(const QString& path, const QString& reason) {
    mOutput.error("IOERROR [" + path + "], : " + reason);
    ++mFailedFiles;
}

void OrkaDownload::report(const ProgressRecord& record) {
    if (!mCommandLine.has("--add-progress"))
        return;
    mOutput.record(mCommandLine.has("--xml-output") ? record.attributeLine() : record.columnLine());
}
