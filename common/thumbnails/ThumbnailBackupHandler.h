#pragma once

class ThumbnailBackupManager;

// What the owner of a ThumbnailBackupManager hears around one upload of a thumbnail folder;
// both calls arrive on the thread that runs the upload.
class ThumbnailBackupHandler {
public:
    virtual ~ThumbnailBackupHandler() = default;
    virtual void didThumbnailBackupStarted(ThumbnailBackupManager* manager) = 0;
    virtual void didThumbnailBackupFinished(ThumbnailBackupManager* manager) = 0;
};
