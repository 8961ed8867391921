/*
 * Turns an engine's output into progress records, keeps the run's counts from them and hands the
 * parsed chunk to the host. Each record goes through takeRecord(), which checks a finished file,
 * moves the engine's counters, enters the file in the run's lists and last computes the figures to
 * show. The state lies in the shared RunState and RunOutputState, so both engines' records meet in
 * the same lists and totals. The order of the steps matters, because the duplicate checks read
 * lists that a later step fills.
 */
#include "RunOutput.h"

#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "QuotaFile.h"
#include "RunHost.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"
#include "TSUtility.h"
#include "TraceSink.h"
#include "TwoEngineRun.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

} // namespace

RunOutput::RunOutput(TwoEngineRun& run, RunHost& host, const RunProfile& profile, RunState& state,
                     RunOutputState& output)
    : mRun(run), mHost(host), mProfile(profile), mState(state), mOutput(output) {}

// An empty text still reaches the host, as a chunk with hasText false and no lines.
void RunOutput::parseOutput(const QString& text, NorvaneProcessLib* engine) {
    EngineOutputChunk chunk;
    chunk.hasText = !text.isEmpty();
    // The transfers are named by the run's direction: a restore's files are restored.
    const auto direction =
        mRun.isRestore() ? EngineProgressRecord::Direction::Restore : EngineProgressRecord::Direction::Backup;
    if (chunk.hasText)
        EngineProgressRecord::forEachLine(
            text, direction, [&](const std::optional<EngineProgressRecord>& record) {
                // A line that holds no record still adds an empty entry, so the host sees it in
                // its place among the others.
                chunk.lines.append(record ? takeRecord(*record, engine) : EngineOutputChunk::Line{});
            });
    mHost.engineOutput(chunk, engine);
}

double RunOutput::calulateAverageTransferSpeed() const {
    return ProgressFigures::calulateAverageTransferSpeed(mOutput.mTransferSpeedValueArray);
}

// A finished file the run cannot believe is taken as a line of no record: it moves nothing.
EngineOutputChunk::Line RunOutput::takeRecord(const EngineProgressRecord& given, NorvaneProcessLib* engine) {
    EngineOutputChunk::Line line;
    line.record = given;
    // This refers to the copy inside the line, so the corrections isBelievable() makes to size and
    // offset reach the later steps and the host.
    EngineProgressRecord& record = *line.record;
    if (record.complete && !isBelievable(record, mRun.engineNumber(engine)))
        return {};
    // This must come before takeCompletedFile(): that call enters the path in the engine's list,
    // after which followEngineCounters() would take this very record for a late report and leave
    // the counters alone.
    followEngineCounters(record, engine);
    if (record.complete)
        takeCompletedFile(record, engine, line);
    // Only every kSyncRecordsPerDisplay-th in-sync record is marked for display; the counter runs
    // on across chunks and engines.
    if (record.label == EngineProgressRecord::kSyncFileLabel)
        line.syncShown = ++mOutput.mSyncFilesCountTheFly % kSyncRecordsPerDisplay == 0;
    // Progress after an error shows the engine got over it: no retry is due.
    (mRun.engineNumber(engine) == 1 ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag) = false;
    // The figures come last because they are computed from the engine counters moved above.
    takeFigures(record, line);
    return line;
}

// The counters of a file the engine already finished are not moved back by a late report of it.
void RunOutput::followEngineCounters(const EngineProgressRecord& record, NorvaneProcessLib* engine) {
    if (!engine || mOutput.containsFileInBackupFileLists(record.path, mRun.engineNumber(engine)))
        return;
    engine->setCumulativeSizeForSession(record.totalTransfer);
    engine->setCumalativeIncrimaentalSkipSize(record.cumulativeSize);
}

// A restore's records name files of the account, which the run cannot look at here.
bool RunOutput::isBelievable(EngineProgressRecord& record, int engine) const {
    // A record without a path passes here, but takeCompletedFile() then counts nothing for it.
    if (mRun.isRestore() || record.path.isEmpty())
        return true;
    if (!mListPaths.holds(engine, record.path)) {
        TraceSink::trace(QString("Engine %1 reported %2 finished, a file of none of its lists: not counted")
                             .arg(engine)
                             .arg(record.path));
        return false;
    }
    const QFileInfo file(record.path);
    // The size on disk caps the reported one: 5000 reported for a file of 3000 bytes becomes 3000.
    // A file that is gone by now keeps its reported size.
    if (file.isFile())
        record.size = std::min(record.size, double(file.size()));
    // The size must be made non-negative before the next line, as std::clamp needs an upper bound
    // that is not below the lower one. With a size of 3000, an offset of 4000 becomes 3000.
    record.size = std::max(0.0, record.size);
    record.offset = std::clamp(record.offset, 0.0, record.size);
    return true;
}

bool RunOutput::finishedInRun(const QString& path) const {
    return mOutput.containsFileInBackupFileLists(path, 1) || mOutput.containsFileInBackupFileLists(path, 2);
}

// A file either engine already finished in this run is neither recorded nor counted again, so the
// counts never exceed the files backed up; an in-sync file joins the in-sync list.
void RunOutput::takeCompletedFile(const EngineProgressRecord& record, NorvaneProcessLib* engine,
                                  EngineOutputChunk::Line& line) {
    if (record.path.isEmpty())
        return;
    const int number = mRun.engineNumber(engine);
    if (record.label == EngineProgressRecord::kSyncFileLabel) {
        // Only this engine's own list is asked: a file it has already sent does not also count as
        // in sync.
        if (!mOutput.containsFileInBackupFileLists(record.path, number))
            Extention::setSizeObject(mOutput.mTotalSyncFileList, record.size, record.path);
        return;
    }
    // These two totals are taken before the duplicate check, so a file finished twice adds to them
    // twice, while mSuccessCount rises once.
    ++mFilesSent;
    mBytesSent += quint64(std::max(0.0, record.size));
    if (finishedInRun(record.path))
        return;
    line.recorded = true;
    // A file already in the in-sync list is recorded but not marked as backed up.
    line.backedUp =
        TSUtility::formatedFileSize(record.size).isValid() && !mOutput.containsFileInSyncList(record.path);
    (number == 1 ? mOutput.mEngineOneBackupFileList : mOutput.mEngineTwoBackupFileList)
        .insert(record.path, record.size);
    // Only full backups add to the used quota, and they add the record's offset, not the file's
    // size.
    if (record.label == EngineProgressRecord::kFullBackupLabel)
        addToUsedQuota(record.offset);
    ++mState.mSuccessCount;
}

void RunOutput::addToUsedQuota(double bytes) {
    // The quota is kept in megabytes, and a negative earlier value counts as zero: 100 MB and a
    // transfer of 5,242,880 bytes make 105 MB.
    const double used = std::max(0.0, std::max(0.0, mOutput.mUsedQuota) + bytes / kBytesPerMegabyte);
    if (QuotaFile::isPossible(used)) {
        mOutput.mUsedQuota = used;
        return;
    }
    TraceSink::trace(QString("The used quota of %1 MB a transfer would make cannot be true: it stays %2 MB")
                         .arg(used)
                         .arg(mOutput.mUsedQuota));
}

void RunOutput::takeFigures(const EngineProgressRecord& record, EngineOutputChunk::Line& line) {
    ProgressFigures::Input input;
    input.engineOne = ProgressFigures::EngineCounters::of(mRun.engine(1));
    input.engineTwo = ProgressFigures::EngineCounters::of(mRun.engine(2));
    input.engineOnePreviousSizeTemp = mOutput.mEngineOnePreviousSizeTemp;
    input.inSyncTotal = Extention::totalSizeValue();
    input.totalSize = mOutput.mTotalSize;
    input.elapsedSeconds = mOutput.elapsedSeconds();
    // This is the estimate left by the record before; the new one is stored below for the next
    // record, so records must be taken in order.
    input.estimatedTimeRequired = mOutput.mEstimatedTimeRequired;
    input.currentFileSize = record.size;
    input.rules = mProfile.progress;
    const ProgressFigures figures(input);
    // Once the figures show the run complete, neither engine is due a retry, whichever of them
    // sent this record.
    if (figures.isComplete())
        mState.mEngineOneRetryFlag = mState.mEngineTwoRetryFlag = false;
    // A record with a blank rate adds no speed sample, so it cannot pull the average down.
    if (!record.rate.trimmed().isEmpty()) {
        line.transferSpeed = figures.takeSpeedSample(mOutput.mTransferSpeedValueArray,
                                                     mOutput.transferSpeedAddCounter, record.rate);
        // The counter keeps growing while the index wraps around within the kSpeedSampleSlots
        // slots.
        mOutput.indexValueTrans = mOutput.transferSpeedAddCounter % ProgressFigures::kSpeedSampleSlots;
    }
    line.remainingClock = figures.remainingClock();
    mOutput.mEstimatedTimeRequired = line.remainingClock.estimatedTimeRequired;
    line.figures = figures;
}
