/*
 * Parses engine output into progress records and turns them into counters, figures and window
 * texts. For a record, feed stores the engine's totals, clears its retry flag, updates the file
 * line and then computes the run's figures from both engines' counters. The flags in mRetrying
 * decide what retry texts the window shows; mirrorRetries brings the window in line with them
 * after a line, whether or not it held a record.
 */
#include "ProgressFeed.h"

#include "EngineProgressRecord.h"
#include "ProgressWindowState.h"
#include "TSUtility.h"

namespace {

// In-sync records come by the thousand: only every this many is shown.
constexpr int kSyncRecordsPerDisplay = 200;

void putOnCurrentFileLine(ProgressWindowState& shown, const EngineProgressRecord& record,
                          const QString& mode) {
    shown.engineOne.name = record.path;
    shown.engineOne.tip = record.path;
    shown.engineOne.size = TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(record.size)));
    shown.engineOne.mode = mode;
}

} // namespace

ProgressFeed::ProgressFeed(const ProgressFigures::Rules& rules) : mRules(rules) {}

void ProgressFeed::feed(Engine engine, const QString& text, double elapsedSeconds,
                        ProgressWindowState& shown) {
    // Without output the window keeps its page and its enumerating state.
    if (text.isEmpty())
        return;
    shown.page = ProgressWindowState::Page::Progress;
    shown.enumerating = false;
    EngineProgressRecord::forEachLine(text, [&](const std::optional<EngineProgressRecord>& record) {
        if (record) {
            // Assigned, not added: a new record replaces the engine's earlier totals. showFigures
            // reads them below, so they must be set first.
            mCounters[engine].sizeForSession = record->totalTransfer;
            mCounters[engine].skipSize = record->cumulativeSize;
            mRetrying[engine] = false;
            showRecord(engine, *record, shown);
            showFigures(*record, elapsedSeconds, shown);
        }
        // Comes last, because showRecord may have cleared engine two's name and showFigures may
        // have dropped both flags.
        mirrorRetries(shown);
    });
}

void ProgressFeed::setRetrying(Engine engine, ProgressWindowState& shown) {
    mRetrying[engine] = true;
    mirrorRetries(shown);
}

void ProgressFeed::mirrorRetries(ProgressWindowState& shown) const {
    if (mRetrying[EngineOne])
        shown.showEngineOneRetry();
    else if (shown.isEngineOneRetryShown())
        shown.engineOneRetry.clear();
    // The name is cleared just when it shows the retry text, so another name there stays.
    if (mRetrying[EngineTwo])
        shown.showEngineTwoRetry();
    else if (shown.isEngineTwoRetryShown())
        shown.engineTwo.name.clear();
}

void ProgressFeed::showRecord(Engine engine, const EngineProgressRecord& record, ProgressWindowState& shown) {
    if (record.label == EngineProgressRecord::kSyncFileLabel) {
        // Both engines share this count, so the 200th, 400th and 600th in-sync records reach the
        // window, whichever engine sent them.
        if (++mSyncRecordsSeen % kSyncRecordsPerDisplay == 0) {
            putOnCurrentFileLine(shown, record, QString());
            shown.engineTwo.name.clear();
        }
    } else {
        putOnCurrentFileLine(shown, record, record.label);
        if (engine == EngineTwo)
            shown.engineTwo.name.clear();
    }
}

void ProgressFeed::showFigures(const EngineProgressRecord& record, double elapsedSeconds,
                               ProgressWindowState& shown) {
    ProgressFigures::Input input;
    input.engineOne = mCounters[EngineOne];
    input.engineTwo = mCounters[EngineTwo];
    input.engineOnePreviousSizeTemp = engineOnePreviousSizeTemp;
    input.inSyncTotal = inSyncTotal;
    input.totalSize = totalSize;
    input.elapsedSeconds = elapsedSeconds;
    input.estimatedTimeRequired = mEstimatedTimeRequired;
    input.currentFileSize = record.size;
    input.rules = mRules;
    const ProgressFigures figures(input);
    // A complete run has no retry left to wait for; the mirrorRetries call that follows in feed
    // takes the texts down.
    if (figures.isComplete())
        mRetrying[EngineOne] = mRetrying[EngineTwo] = false;
    shown.level = int(figures.percent());
    shown.progressText = figures.progressText();
    if (!record.rate.trimmed().isEmpty()) {
        // No value means there is no new status, and the window keeps the last one.
        if (const std::optional<QString> status =
                figures.takeSpeedSample(mSpeedSamples, mSpeedAddCounter, record.rate))
            shown.transferStatus = *status;
    }
    const ProgressFigures::RemainingTime remaining = figures.remainingTime();
    // Kept for the next record, whose input starts from this estimate.
    mEstimatedTimeRequired = remaining.estimatedTimeRequired;
    shown.estimatedTime = remaining.text;
}
