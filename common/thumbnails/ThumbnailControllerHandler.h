#pragma once

class ThumbnailController;

// The daemon's side of a ThumbnailController: told on the controller's worker thread once the
// previews were made, uploaded (or the upload gave up) and deleted. The controller must not be
// destroyed inside this call.
class ThumbnailControllerHandler {
public:
    virtual ~ThumbnailControllerHandler() = default;
    virtual void didThumbnailOperationFinished(ThumbnailController* controller) = 0;
};
