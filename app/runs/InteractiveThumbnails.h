#pragma once

#include "ThumbnailControllerHandler.h"

#include <QString>
#include <QVariantMap>

#include <memory>

struct EngineOutputChunk;

// The previews of an Orka account's interactive backups: the images among the files a backup
// sent are collected, and once the run is reported their previews are made and uploaded beside
// them. One controller serves the runs one after the other: a new run's working folder is made
// only after the last upload has ended, so no upload loses its folder.
class InteractiveThumbnails : public ThumbnailControllerHandler {
public:
    InteractiveThumbnails();
    // Waits for an upload that still runs.
    ~InteractiveThumbnails() override;

    InteractiveThumbnails(const InteractiveThumbnails&) = delete;
    InteractiveThumbnails& operator=(const InteractiveThumbnails&) = delete;

    // A backup of an Orka account begins: its working folder and the upload's user details.
    // False when the folder could not be made; the run then collects nothing.
    bool begin(const QString& folder, const QVariantMap& details);
    // A backup of an account without previews begins: nothing is collected.
    void skipRun();
    // The files the chunk names as backed up, while a run collects.
    void collect(const EngineOutputChunk& chunk);
    // Makes and uploads the previews of the run once; later calls for the same run do nothing.
    void upload();
    // The run was cancelled: its previews are neither made nor uploaded.
    void discard();
    // Until the last upload has ended.
    void waitForUpload();

    void didThumbnailOperationFinished(ThumbnailController* controller) override;

private:
    std::unique_ptr<ThumbnailController> mController;
    bool mCollecting = false;
};
