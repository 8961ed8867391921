#pragma once

#include "Thumbnailhandler.h"

#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

// Makes the two JPEG previews of each collected image into a thumbnail folder that mirrors the
// images' folders: "<folder><image folder>/<name>_THINT" (fitted into the large box) and
// "..._THSML" (fitted into the small box and padded to it). Collected paths are kept in list
// files "source_<n>.tsthmtxt" of up to 450 paths in the thumbnail folder until the generation
// runs on a worker thread. The images are read in this process with Qt's image reader; an image
// that cannot be read completely, or whose header claims more pixels than may be allocated,
// gets no preview and a line in the interactive trace log.
class ThumbnailGenerator {
public:
    // The images that fit into one list file.
    static constexpr int filesPerList = 450;
    // Largest side and pixel count of an image that is decoded at all.
    static constexpr int maximumImageSide = 32768;
    static constexpr qint64 maximumImagePixels = 100'000'000;
    // Output types of imageType.
    enum ImageType { TIFF = 0, BMP = 1, GIF = 2, JPEG = 3, PNG = 4 };

    // The paths are not used: the list starts empty.
    explicit ThumbnailGenerator(const QStringList& files = QStringList());
    // Waits for a running generation; must not be called from the delegate's callbacks.
    ~ThumbnailGenerator();

    ThumbnailGenerator(const ThumbnailGenerator&) = delete;
    ThumbnailGenerator& operator=(const ThumbnailGenerator&) = delete;

    // Not owned.
    void setDelegate(Thumbnailhandler* delegate);
    void setDestinationFolder(const QString& folder);
    QString destinationFolder() const;
    QSizeF intermediateSize1() const;
    void setInternediateSize1(const QSizeF& size);
    QSizeF intermediateSize2() const;
    void setIntermediateSize2(const QSizeF& size);

    // True when the path's extension, in lower case, is one of the supported ones.
    bool isSupportedFileType(const QString& path) const;
    // Collects the path when it is a supported image; every 450 paths go to the next list file.
    void saveSourceFilesList(const QString& path);
    // Forgets the paths collected so far and not yet made into previews (a cancelled run's).
    void discardSourceFiles();
    // Starts start() on a worker thread (after a previous generation of this object ended).
    void generateThumbnails();
    // Writes the remaining paths, then makes the previews of every list file in the folder.
    void start();
    // Waits until the generation started by generateThumbnails has ended.
    void waitForGeneration();
    // Creates the mirrored folder of the image's folder below the thumbnail folder and returns
    // it with a trailing "/"; "" for a path that is not absolute and clean.
    QString createDestinationHeirarchy(const QString& imagePath);
    ImageType imageType(const QString& path) const;
    // One preview of the image into the box, as JPEG at the output path. An image smaller than
    // the box in both directions keeps its size; a larger one is fitted into the box, and a
    // small preview is then padded to the box on white. Always true: a preview that could not
    // be made is left out (with a trace line).
    bool scale(const QString& imagePath, const QSizeF& box, int quality, const QString& output,
               ImageType type, bool isSmall);

private:
    void writeListFile();

    QSizeF mIntermediateSize1;
    QSizeF mIntermediateSize2;
    QString mDestinationFolder;
    QStringList filesListArray;
    QStringList mFileExtensions;
    int fileCounter = 0;
    Thumbnailhandler* thumbnailDelegate = nullptr;
    QMutex mListLock;
    std::unique_ptr<QThread> mWorker;
};
