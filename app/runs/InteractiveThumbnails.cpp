/*
 * Gathers the paths of backed-up files during a run and passes them to one thumbnail controller. A
 * run opens with begin or skipRun, feeds collect, and closes with upload or discard; mCollecting
 * gates the last three.
 */
#include "InteractiveThumbnails.h"

#include "EngineOutputChunk.h"
#include "TSLogger.h"
#include "ThumbnailController.h"

InteractiveThumbnails::InteractiveThumbnails() : mController(std::make_unique<ThumbnailController>()) {
    mController->setDelegate(this);
}

// The upload's thread calls back into this object as the delegate, so it must end before the
// members go.
InteractiveThumbnails::~InteractiveThumbnails() {
    waitForUpload();
}

bool InteractiveThumbnails::begin(const QString& folder, const QVariantMap& details) {
    mController->setUserDetais(details);
    mCollecting = mController->initialiseWithsetDestinationFolder(folder);
    if (!mCollecting)
        TSLogger::logInteractiveTrace("The run's previews have no working folder: " + folder);
    return mCollecting;
}

void InteractiveThumbnails::skipRun() {
    mCollecting = false;
}

void InteractiveThumbnails::collect(const EngineOutputChunk& chunk) {
    if (!mCollecting)
        return;
    // A line can be marked as backed up yet carry no record, so the pointer is tested before its
    // path is read.
    for (const EngineOutputChunk::Line& line : chunk.lines)
        if (line.backedUp && line.record)
            mController->checkAndConstructSourceFiles(line.record->path);
}

void InteractiveThumbnails::upload() {
    if (!mCollecting)
        return;
    // Cleared before the work starts, so a repeated call, or a later discard, returns at once.
    mCollecting = false;
    mController->generateAndBackupThumbnails();
}

void InteractiveThumbnails::discard() {
    if (!mCollecting)
        return;
    mCollecting = false;
    mController->discard();
    TSLogger::logInteractiveTrace(QStringLiteral("The cancelled run's previews are not uploaded"));
}

void InteractiveThumbnails::waitForUpload() {
    mController->waitForOperation();
}

// Told on the upload's thread: only the trace is written there.
void InteractiveThumbnails::didThumbnailOperationFinished(ThumbnailController* /*controller*/) {
    TSLogger::logInteractiveTrace(QStringLiteral("The run's previews were handed to the account"));
}
