#pragma once

class ThumbnailGenerator;

// What the owner of a ThumbnailGenerator hears; both calls arrive on the generator's thread.
class Thumbnailhandler {
public:
    virtual ~Thumbnailhandler() = default;
    virtual void didThumbnailGeneratorStarted(ThumbnailGenerator* generator) = 0;
    virtual void didThumbnailGeneratorFinished(ThumbnailGenerator* generator) = 0;
};
