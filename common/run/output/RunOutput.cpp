#include "RunOutput.h"

#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "QuotaFile.h"
#include "RunHost.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"
#include "TSUtility.h"
#include "ToolRecordCheck.h"
#include "TraceSink.h"
#include "TwoEngineRun.h"

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

} // namespace

RunOutput::RunOutput(TwoEngineRun& run, RunHost& host, const RunProfile& profile, RunState& state,
                     RunOutputState& output)
    : mRun(run), mHost(host), mProfile(profile), mState(state), mOutput(output) {}

void RunOutput::parseOutput(const QString& text, NorvaneProcessLib* engine) {
    EngineOutputChunk chunk;
    chunk.hasText = !text.isEmpty();
    // The transfers are named by the run's direction: a restore's files are restored.
    const auto direction =
        mRun.isRestore() ? EngineProgressRecord::Direction::Restore : EngineProgressRecord::Direction::Backup;
    if (chunk.hasText)
        EngineProgressRecord::forEachLine(
            text, direction, [&](const std::optional<EngineProgressRecord>& record) {
                chunk.lines.append(record ? takeRecord(*record, engine) : EngineOutputChunk::Line{});
            });
    mHost.engineOutput(chunk, engine);
}

void RunOutput::engineTookList(int engine, const QString& listText) {
    mListPaths.take(engine, listText);
    mErrorFiles.clear(engine);
    if (engine == 1 || engine == 2)
        mSentThisStart[engine - 1].clear();
}

// The tool's standard error and output come through two pipes, so its error for a file may be read
// after its record of the same file: the file is then taken back from the files sent.
void RunOutput::engineErrorText(const QString& text, NorvaneProcessLib* engine) {
    if (mRun.isRestore())
        return;
    const int number = mRun.engineNumber(engine);
    for (const QString& path : mErrorFiles.take(number, text, mRun.kind(), mProfile.errorColumn))
        takeBack(path, number);
}

void RunOutput::takeBack(const QString& path, int engine) {
    const auto sent = mSentThisStart[engine - 1].constFind(path);
    if (sent == mSentThisStart[engine - 1].cend())
        return;
    const double usedBytes = *sent;
    mSentThisStart[engine - 1].erase(sent);
    mOutput.mUsedQuota = std::max(0.0, mOutput.mUsedQuota - usedBytes / kBytesPerMegabyte);
    QVariantMap& finished = engine == 1 ? mOutput.mEngineOneBackupFileList : mOutput.mEngineTwoBackupFileList;
    const double size = finished.take(path).toDouble();
    --mState.mSuccessCount;
    --mFilesSent;
    mBytesSent -= std::min(mBytesSent, quint64(std::max(0.0, size)));
    mHost.logRunLine(QString("Error: %1 Reason: %2")
                         .arg(path, ToolRecordCheck::reason(ToolRecordCheck::Verdict::AfterError)));
}

double RunOutput::calulateAverageTransferSpeed() const {
    return ProgressFigures::calulateAverageTransferSpeed(mOutput.mTransferSpeedValueArray);
}

// A finished file the run cannot believe is taken as a line of no record: it moves nothing.
EngineOutputChunk::Line RunOutput::takeRecord(const EngineProgressRecord& given, NorvaneProcessLib* engine) {
    EngineOutputChunk::Line line;
    line.record = given;
    EngineProgressRecord& record = *line.record;
    if (record.complete && !isBelievable(record, mRun.engineNumber(engine)))
        return {};
    followEngineCounters(record, engine);
    if (record.complete)
        takeCompletedFile(record, engine, line);
    if (record.label == EngineProgressRecord::kSyncFileLabel)
        line.syncShown = ++mOutput.mSyncFilesCountTheFly % kSyncRecordsPerDisplay == 0;
    // Progress after an error shows the engine got over it: no retry is due.
    (mRun.engineNumber(engine) == 1 ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag) = false;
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

// A restore's records name files of the account, which the run cannot look at here. A record not
// believed leaves its file neither sent nor in sync: the run's end counts it failed, and the
// session log names it now.
bool RunOutput::isBelievable(EngineProgressRecord& record, int engine) const {
    if (mRun.isRestore() || record.path.isEmpty())
        return true;
    const QFileInfo file(record.path);
    ToolRecordCheck::Facts facts;
    facts.listed = mListPaths.holds(engine, record.path);
    if (file.isFile())
        facts.fileSize = double(file.size());
    facts.namedInError = mErrorFiles.names(engine, record.path);
    const ToolRecordCheck::Verdict verdict = ToolRecordCheck::check(record, facts);
    if (verdict == ToolRecordCheck::Verdict::NotListed) {
        TraceSink::trace(QString("Engine %1 reported %2 finished, a file of none of its lists: not counted")
                             .arg(engine)
                             .arg(record.path));
        return false;
    }
    if (verdict != ToolRecordCheck::Verdict::Believed) {
        const QString reason = ToolRecordCheck::reason(verdict);
        TraceSink::trace(QString("Engine %1 reported %2 finished (size %3, sent %4): not believed, %5")
                             .arg(engine)
                             .arg(record.path)
                             .arg(record.size)
                             .arg(record.offset)
                             .arg(reason));
        mHost.logRunLine(QString("Error: %1 Reason: %2").arg(record.path, reason));
        return false;
    }
    if (facts.fileSize)
        record.size = std::min(record.size, *facts.fileSize);
    record.offset = std::clamp(record.offset, 0.0, ToolRecordCheck::mostBytesOnWire(record.size));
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
        if (!mOutput.containsFileInBackupFileLists(record.path, number))
            Extention::setSizeObject(mOutput.mTotalSyncFileList, record.size, record.path);
        return;
    }
    ++mFilesSent;
    mBytesSent += quint64(std::max(0.0, record.size));
    if (finishedInRun(record.path))
        return;
    line.recorded = true;
    line.backedUp =
        TSUtility::formatedFileSize(record.size).isValid() && !mOutput.containsFileInSyncList(record.path);
    (number == 1 ? mOutput.mEngineOneBackupFileList : mOutput.mEngineTwoBackupFileList)
        .insert(record.path, record.size);
    // What a full transfer stores is the file, whatever crossed the wire for it compressed.
    const bool full = record.label == EngineProgressRecord::kFullBackupLabel;
    if (full)
        addToUsedQuota(record.size);
    if (number == 1 || number == 2)
        mSentThisStart[number - 1].insert(record.path, full ? record.size : 0.0);
    ++mState.mSuccessCount;
}

void RunOutput::addToUsedQuota(double bytes) {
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
    input.estimatedTimeRequired = mOutput.mEstimatedTimeRequired;
    input.currentFileSize = record.size;
    input.rules = mProfile.progress;
    const ProgressFigures figures(input);
    if (figures.isComplete())
        mState.mEngineOneRetryFlag = mState.mEngineTwoRetryFlag = false;
    if (!record.rate.trimmed().isEmpty()) {
        line.transferSpeed = figures.takeSpeedSample(mOutput.mTransferSpeedValueArray,
                                                     mOutput.transferSpeedAddCounter, record.rate);
        mOutput.indexValueTrans = mOutput.transferSpeedAddCounter % ProgressFigures::kSpeedSampleSlots;
    }
    line.remainingClock = figures.remainingClock();
    mOutput.mEstimatedTimeRequired = line.remainingClock.estimatedTimeRequired;
    line.figures = figures;
}
