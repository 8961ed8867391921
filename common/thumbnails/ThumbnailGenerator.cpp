/*
 * Collects image paths and later turns each into two JPEG previews on a worker thread. Full
 * batches of paths are written to list files in the destination folder; start() adds the
 * unfinished batch, reads the lists back and sends each image through the folder mirroring and
 * then through scale for both sizes. mListLock guards the batch in memory and the file counter.
 * The destination folder and the box sizes have no lock, so they must be set while no generation
 * runs.
 */
#include "ThumbnailGenerator.h"

#include "AtomicFile.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "TSLogger.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {

const QString kListSuffix = QStringLiteral(".tsthmtxt");
// The JPEG qualities of the two previews.
constexpr int kLargeQuality = 62;
constexpr int kSmallQuality = 50;
// At 4 bytes a pixel the largest accepted image, 100,000,000 pixels, takes about 381 MB and stays
// below this limit; at 8 bytes a pixel it would need about 763 MB, and the reader refuses it.
constexpr int kAllocationLimitMegabytes = 512;

void trace(const QString& message) {
    TSLogger::logInteractiveTrace("Thumbnail: " + message);
}

// A JPEG stream is complete when its segments lead to the end-of-image marker: a truncated file
// still decodes (the decoder fills the rest with grey), so the structure is checked first.
bool jpegIsComplete(const uchar* data, qint64 size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    qint64 i = 2;
    while (i < size) {
        if (data[i] != 0xFF)
            return false;
        // A marker may be preceded by more than one 0xFF fill byte.
        while (i < size && data[i] == 0xFF)
            ++i;
        if (i >= size)
            return false;
        const uchar marker = data[i++];
        if (marker == 0xD9)
            return true;
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (i + 2 > size)
            return false;
        // The length is big-endian and counts its own two bytes: 00 10 means 16, so 14 bytes of
        // content follow. A value below 2 is therefore invalid.
        const qint64 length = (qint64(data[i]) << 8) | data[i + 1];
        if (length < 2 || i + length > size)
            return false;
        i += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (i + 1 < size) {
            // The scan stops on the 0xFF of the next real marker and leaves it to the outer loop,
            // so files with several scans are followed to their end.
            if (data[i] == 0xFF && data[i + 1] != 0x00 && !(data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7))
                break;
            i += data[i] == 0xFF ? 2 : 1;
        }
        // The image data ran out before another marker came: the file is cut off.
        if (i + 1 >= size)
            return false;
    }
    return false;
}

bool jpegFileIsComplete(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    // Mapping avoids copying the file into memory; where it is not possible, the bytes are read
    // instead.
    const uchar* data = file.map(0, file.size());
    if (data)
        return jpegIsComplete(data, file.size());
    const QByteArray bytes = file.readAll();
    return jpegIsComplete(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

// JPEG has no transparency: transparent parts become white, as on the web page.
QImage onWhite(const QImage& image, const QSize& canvasSize) {
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Centres the image: 150 x 112 on a 150 x 150 canvas is drawn at (0, 19).
    painter.drawImage((canvasSize.width() - image.width()) / 2, (canvasSize.height() - image.height()) / 2,
                      image);
    painter.end();
    return canvas;
}

bool writeJpeg(const QImage& image, int quality, const QString& output) {
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "jpeg");
    writer.setQuality(quality);
    // Encoding goes to memory first, so a failed encoding never touches the output file.
    return writer.write(image) && AtomicFile::write(output, encoded.data());
}

// A path of the list files is used to build folders below the thumbnail folder: it must be
// absolute and hold no "." or ".." step that would lead elsewhere.
bool isCleanAbsolutePath(const QString& path) {
    // Cleaning must change nothing: "/a/../b", "/a//b" and "/a/" all differ from their cleaned
    // form and are refused.
    return path.startsWith('/') && QDir::cleanPath(path) == path && !path.contains(QChar(0)) && path != "/";
}

} // namespace

ThumbnailGenerator::ThumbnailGenerator(const QStringList& /*files*/)
    : mFileExtensions{"tif", "tiff", "bmp", "dib", "rle", "gif", "jpg", "jpeg", "jpe", "jfif", "png"} {}

ThumbnailGenerator::~ThumbnailGenerator() {
    waitForGeneration();
}

void ThumbnailGenerator::setDelegate(Thumbnailhandler* delegate) {
    thumbnailDelegate = delegate;
}
void ThumbnailGenerator::setDestinationFolder(const QString& folder) {
    mDestinationFolder = folder;
}
QString ThumbnailGenerator::destinationFolder() const {
    return mDestinationFolder;
}
QSizeF ThumbnailGenerator::intermediateSize1() const {
    return mIntermediateSize1;
}
void ThumbnailGenerator::setInternediateSize1(const QSizeF& size) {
    mIntermediateSize1 = size;
}
QSizeF ThumbnailGenerator::intermediateSize2() const {
    return mIntermediateSize2;
}
void ThumbnailGenerator::setIntermediateSize2(const QSizeF& size) {
    mIntermediateSize2 = size;
}

bool ThumbnailGenerator::isSupportedFileType(const QString& path) const {
    // Only the part after the last dot counts: "photo.JPG" is supported, "photo.png.txt" is not.
    return mFileExtensions.contains(QFileInfo(path).suffix().toLower());
}

void ThumbnailGenerator::saveSourceFilesList(const QString& path) {
    if (!isSupportedFileType(path))
        return;
    QMutexLocker locker(&mListLock);
    filesListArray << path;
    if (filesListArray.size() >= filesPerList)
        writeListFile();
}

void ThumbnailGenerator::writeListFile() {
    // The caller must hold mListLock, since both the batch and the counter are used here.
    const QString listFile =
        QString("%1/source_%2%3").arg(mDestinationFolder).arg(fileCounter).arg(kListSuffix);
    if (!PropertyList::write(listFile, QVariant(filesListArray)))
        trace("the image list " + listFile + " could not be written");
    // The counter moves on and the batch is emptied even when the write failed, so the next batch
    // starts afresh under its own name.
    ++fileCounter;
    filesListArray.clear();
}

void ThumbnailGenerator::discardSourceFiles() {
    QMutexLocker locker(&mListLock);
    filesListArray.clear();
}

void ThumbnailGenerator::generateThumbnails() {
    // The previous thread must have ended before reset destroys its object.
    waitForGeneration();
    mWorker.reset(QThread::create([this] { start(); }));
    mWorker->start();
}

void ThumbnailGenerator::waitForGeneration() {
    // A call from the worker itself, as from a delegate callback, returns at once, because a
    // thread cannot wait for its own end.
    if (mWorker && QThread::currentThread() != mWorker.get())
        mWorker->wait();
}

void ThumbnailGenerator::start() {
    if (thumbnailDelegate)
        thumbnailDelegate->didThumbnailGeneratorStarted(this);
    {
        // Held only while the last batch is written, so collecting is not blocked during the
        // generation. With 500 paths, 450 are already in one list file and the other 50 are
        // written here.
        QMutexLocker locker(&mListLock);
        if (!filesListArray.isEmpty())
            writeListFile();
    }
    QStringList listFiles;
    // The names are gathered before any image is handled, because the loop below deletes lists and
    // adds previews in the same tree.
    QDirIterator it(mDestinationFolder, {"*" + kListSuffix}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        listFiles << it.next();
    for (const QString& listFile : listFiles) {
        const QVariantList images = PropertyList::read(listFile).toList();
        // The list has to be gone before the finished callback, since the upload takes every plain
        // file below the folder.
        QFile::remove(listFile);
        for (const QVariant& entry : images) {
            const QString image = entry.toString();
            const QString folder = createDestinationHeirarchy(image);
            if (folder.isEmpty()) {
                trace("no previews for " + image + ": not a clean absolute path");
                continue;
            }
            // The name keeps its extension, so "a.png" and "a.jpg" in one folder get separate
            // previews.
            const QString name = QFileInfo(image).fileName();
            const ImageType type = imageType(image);
            // As scale always returns true, the small preview is tried even when the large one was
            // left out.
            if (scale(image, mIntermediateSize1, kLargeQuality, folder + name + "_THINT", type, false))
                scale(image, mIntermediateSize2, kSmallQuality, folder + name + "_THSML", type, true);
            QThread::usleep(100);
        }
    }
    if (thumbnailDelegate)
        thumbnailDelegate->didThumbnailGeneratorFinished(this);
}

QString ThumbnailGenerator::createDestinationHeirarchy(const QString& imagePath) {
    if (!isCleanAbsolutePath(imagePath))
        return QString("");
    // The image's folder begins with "/", so no separator is needed. For "/x.png" it is just "/",
    // and the result already ends with the slash that is added otherwise.
    const QString folder = mDestinationFolder + QFileInfo(imagePath).path();
    if (!PrivateFolder::ensure(folder))
        return QString("");
    return folder.endsWith('/') ? folder : folder + "/";
}

ThumbnailGenerator::ImageType ThumbnailGenerator::imageType(const QString& path) const {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == "tif" || extension == "tiff")
        return TIFF;
    if (extension == "bmp" || extension == "dib" || extension == "rle")
        return BMP;
    if (extension == "gif")
        return GIF;
    if (extension == "png")
        return PNG;
    // The four JPEG extensions end here, as does any unknown one. The value does not steer the
    // decoding, which goes by content.
    return JPEG;
}

bool ThumbnailGenerator::scale(const QString& imagePath, const QSizeF& box, int quality,
                               const QString& output, ImageType /*type*/, bool isSmall) {
    // This is a static setting of Qt that applies to every image reader in the process.
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    QImageReader reader(imagePath);
    // A PNG file named "x.jpg" is thus still read as PNG.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        trace("no preview for " + imagePath + ": not a readable image");
        return true;
    }
    // Both limits are needed: 20000 x 6000 passes the side check but has 120,000,000 pixels. The
    // size is known before the image is decoded, so a huge one costs no memory.
    if (size.width() > maximumImageSide || size.height() > maximumImageSide ||
        qint64(size.width()) * size.height() > maximumImagePixels) {
        trace(QString("no preview for %1: its size %2 x %3 is too large")
                  .arg(imagePath)
                  .arg(size.width())
                  .arg(size.height()));
        return true;
    }
    if (reader.format() == "jpeg" && !jpegFileIsComplete(imagePath)) {
        trace("no preview for " + imagePath + ": the JPEG data is incomplete");
        return true;
    }
    const QSize boxSize = box.toSize();
    // The comparison is strict: 149 x 100 keeps its size in the small box, while 150 x 100 counts
    // as not fitting and is padded to 150 x 150.
    const bool fits = box.width() > size.width() && box.height() > size.height();
    // 4000 x 3000 becomes 800 x 600 in the large box and 150 x 112 in the small one. A very flat
    // image, 10000 x 5, would get height 0 in the small box, so each side is raised to at least 1.
    const QSize fitted = fits ? size : size.scaled(boxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (!fits && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull()) {
        trace("no preview for " + imagePath + ": " + reader.errorString());
        return true;
    }
    // Covers the formats whose reader could not scale while decoding.
    if (image.size() != fitted)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize canvas = (!fits && isSmall) ? boxSize.expandedTo(fitted) : fitted;
    if (!writeJpeg(onWhite(image, canvas), quality, output))
        trace("the preview " + output + " could not be written");
    return true;
}
