/*
 * Drives the preview generator with images made on the spot: drawn bitmaps in several formats,
 * damaged copies and hand-built PNG headers. Source paths are gathered into numbered list files of
 * 450 entries; a generation run consumes them and writes two previews per image, _THINT for the
 * large box and _THSML for the small one, in a mirror of the source path below the thumbnail
 * folder. Other tests call the scaling step directly. They look for the output file and the trace
 * text, since scaling returns true even for an image that gets no preview.
 */
#include "ThumbnailGenerator.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Draws a repeating gradient that stays in the middle tones: red runs from 40 to 139, green from
// 60 to 159 and blue is 120. Its grey value stays below 150, so the picture can be told from white
// padding.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + x % 100, 60 + y % 100, 120));
    return image;
}

QString saveImage(const QString& path, const QImage& image, const char* format) {
    QDir().mkpath(QFileInfo(path).path());
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and so
    // do not compile in a function that returns a string.
    EXPECT_TRUE(image.save(path, format)) << path.toStdString();
    return path;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Computes the CRC-32 that PNG chunks carry, bit by bit: start with all ones, apply the reflected
// polynomial, invert the result. The term 0u - (crc & 1u) is all ones if the low bit is set and
// zero otherwise, so the polynomial is mixed in only when a one is shifted out.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte above 0x7f from being sign-extended into the upper bits of the
        // checksum.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds one PNG chunk. The big-endian length counts the data alone, while the checksum covers
// type and data; the 13 bytes of an IHDR chunk, for instance, give the length 13. A wrong checksum
// could get the file rejected as damaged before its claimed size matters.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(crc32Of(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A PNG whose header claims the size, followed by a scrap of pixel data: decoding it would need
// the whole bitmap.
QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    char numbers[8];
    qToBigEndian(width, numbers);
    qToBigEndian(height, numbers + 4);
    // Eight bits per channel with colour and alpha, that is four bytes per pixel once decoded. The
    // explicit length 5 is needed because the bytes contain zeros.
    const QByteArray header = QByteArray(numbers, 8) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray(16, '\0'));
}

class ThumbnailGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        thumbs = root.path("thumbs");
        QDir().mkpath(thumbs);
        generator.setDestinationFolder(thumbs);
        generator.setInternediateSize1(QSizeF(800, 800));
        generator.setIntermediateSize2(QSizeF(150, 150));
    }

    QString trace() const {
        return QString::fromUtf8(contentsOf(TSLocalizedString("InteractiveTraceFilePath")));
    }

    TempRoot root;
    QString thumbs;
    ThumbnailGenerator generator;
};

TEST_F(ThumbnailGeneratorTest, SupportedExtensionsInAnyCaseAndTheirTypes) {
    // Only the last suffix counts, so p.jpg.bak is refused, and a file named jpg without a dot has
    // no suffix at all. Unsupported paths get the type JPEG as well, so the type alone does not
    // tell whether a file is supported.
    const struct {
        const char* path;
        bool supported;
        ThumbnailGenerator::ImageType type;
    } cases[] = {
        {"/a/P.JPG", true, ThumbnailGenerator::JPEG},  {"/a/p.jpeg", true, ThumbnailGenerator::JPEG},
        {"/a/p.jfif", true, ThumbnailGenerator::JPEG}, {"/a/p.Png", true, ThumbnailGenerator::PNG},
        {"/a/p.tiff", true, ThumbnailGenerator::TIFF}, {"/a/p.rle", true, ThumbnailGenerator::BMP},
        {"/a/p.gif", true, ThumbnailGenerator::GIF},   {"/a/p.txt", false, ThumbnailGenerator::JPEG},
        {"/a/jpg", false, ThumbnailGenerator::JPEG},   {"/a/p.jpg.bak", false, ThumbnailGenerator::JPEG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(generator.isSupportedFileType(c.path), c.supported);
        EXPECT_EQ(generator.imageType(c.path), c.type);
    }
}

TEST_F(ThumbnailGeneratorTest, EveryFourHundredFiftyImagesGoToTheNextListFile) {
    // The text file must be neither listed nor counted. If it were, the list would already be full
    // at p448 and would begin with readme.txt.
    generator.saveSourceFilesList("/home/alice/readme.txt");
    for (int n = 0; n < 450; ++n)
        generator.saveSourceFilesList(QString("/home/alice/p%1.jpg").arg(n));
    const QVariantList first = PropertyList::read(thumbs + "/source_0.tsthmtxt").toList();
    ASSERT_EQ(first.size(), 450);
    EXPECT_EQ(first.front().toString(), "/home/alice/p0.jpg");
    EXPECT_FALSE(QFileInfo::exists(thumbs + "/source_1.tsthmtxt"));

    // One image past the limit is only held back; the second list appears when it is full too.
    // P450.PNG and the 449 GIF files from 451 to 899 make up the next 450.
    generator.saveSourceFilesList("/home/alice/P450.PNG");
    EXPECT_FALSE(QFileInfo::exists(thumbs + "/source_1.tsthmtxt"));
    for (int n = 451; n < 900; ++n)
        generator.saveSourceFilesList(QString("/home/alice/p%1.gif").arg(n));
    EXPECT_EQ(PropertyList::read(thumbs + "/source_1.tsthmtxt").toList().front().toString(),
              "/home/alice/P450.PNG");
}

// Large box 800 x 800, small box 150 x 150 padded: an image smaller than a box in both
// directions keeps its size (and is not padded).
TEST_F(ThumbnailGeneratorTest, PreviewsAreFittedDecodableJpegs) {
    // The scale is the smaller of the two side ratios, and fractions are cut off: 300 x 900 in the
    // large box is scaled by 800/900, which gives 266.67 and so 266 x 800. In the small box a
    // scaled image is padded to the full 150 x 150, while 100 x 80 fits either box and stays as it
    // is.
    const struct {
        const char* name;
        QSize size;
        const char* format;
        QSize large;
        QSize small;
    } cases[] = {{"wide.jpg", {1600, 1200}, "JPEG", {800, 600}, {150, 150}},
                 {"tall.png", {300, 900}, "PNG", {266, 800}, {150, 150}},
                 {"medium.png", {500, 400}, "PNG", {500, 400}, {150, 150}},
                 {"exact.jpg", {800, 800}, "JPEG", {800, 800}, {150, 150}},
                 {"tiny.jpg", {100, 80}, "JPEG", {100, 80}, {100, 80}},
                 {"jpeg-named.png", {1000, 500}, "JPEG", {800, 400}, {150, 150}},
                 {"scan.tiff", {1200, 900}, "TIFF", {800, 600}, {150, 150}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is passed apart from the name because jpeg-named.png holds JPEG data: the
        // generator has to go by the content, not by the suffix.
        const QString image =
            saveImage(root.path("pictures/") + c.name, pattern(c.size.width(), c.size.height()), c.format);
        const QString large = thumbs + "/" + c.name + "_THINT";
        const QString small = thumbs + "/" + c.name + "_THSML";
        EXPECT_TRUE(generator.scale(image, generator.intermediateSize1(), 62, large, ThumbnailGenerator::JPEG,
                                    false));
        EXPECT_TRUE(
            generator.scale(image, generator.intermediateSize2(), 50, small, ThumbnailGenerator::JPEG, true));
        for (const auto& [path, size] : {std::pair{large, c.large}, std::pair{small, c.small}}) {
            QImageReader reader(path);
            // The preview names end in _THINT or _THSML and give no hint of the format, so the
            // reader has to detect it from the content.
            EXPECT_EQ(reader.format(), "jpeg");
            const QImage preview = reader.read();
            ASSERT_FALSE(preview.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(preview.size(), size);
            EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
        }
    }
    // The padding of the wide image's small preview is white above and below the picture.
    const QImage padded(thumbs + "/wide.jpg_THSML");
    // 1600 x 1200 shrinks to about 150 x 112, which leaves some 19 rows of padding at the top and
    // bottom. Row 2 lies in the padding and row 75 in the picture; the limits leave room for JPEG
    // losses.
    EXPECT_GT(qGray(padded.pixel(75, 2)), 240);
    EXPECT_LT(qGray(padded.pixel(75, 75)), 200);
}

TEST_F(ThumbnailGeneratorTest, ADamagedImageGetsNoPreviewButATraceLine) {
    saveImage(root.path("pictures/whole.jpg"), pattern(640, 480), "JPEG");
    const QByteArray whole = contentsOf(root.path("pictures/whole.jpg"));
    // The cases are half a file, a file without its last two bytes, bytes that fit no image
    // format, and nothing at all. The last two bytes of a JPEG are its end marker, so no-end.jpg
    // lacks no picture data and still has to count as incomplete.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated.jpg", whole.left(whole.size() / 2), "incomplete"},
        {"no-end.jpg", whole.left(whole.size() - 2), "incomplete"},
        {"random.png", QByteArray(4000, '\x5a') + QByteArray("\x01\x02\xfe", 3), "not a readable image"},
        {"empty.jpg", QByteArray(), "not a readable image"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = root.path("pictures/") + c.name;
        writeBytes(image, c.bytes);
        // A bad image is no error for the caller: the result is true, and only the absent preview
        // and the trace line show what happened.
        EXPECT_TRUE(generator.scale(image, QSizeF(800, 800), 62, thumbs + "/out_THINT",
                                    ThumbnailGenerator::JPEG, false));
        EXPECT_FALSE(QFileInfo::exists(thumbs + "/out_THINT"));
        EXPECT_TRUE(trace().contains(QString("no preview for %1: ").arg(image))) << trace().toStdString();
        EXPECT_TRUE(trace().contains(c.reason));
    }
    // The intact original still makes one.
    generator.scale(root.path("pictures/whole.jpg"), QSizeF(800, 800), 62, thumbs + "/out_THINT",
                    ThumbnailGenerator::JPEG, false);
    // The same output path was used for the damaged images, so this also shows that they do not
    // block a later preview. 640 x 480 fits the box and is not enlarged.
    EXPECT_EQ(QImage(thumbs + "/out_THINT").size(), QSize(640, 480));
}

TEST_F(ThumbnailGeneratorTest, AHugeImageHeaderIsRefusedBeforeDecoding) {
    // Each case breaks a different limit. side.png has only a million pixels but one very long
    // side; area.png would need 1.6 GB at four bytes per pixel; for both.png the byte count no
    // longer fits a signed 64-bit number, so a size check that multiplies carelessly would let it
    // pass.
    const struct {
        const char* name;
        quint32 width;
        quint32 height;
    } cases[] = {{"side.png", 100000, 10}, {"area.png", 20000, 20000}, {"both.png", 0x7fffffff, 0x7fffffff}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = root.path("pictures/") + c.name;
        writeBytes(image, pngHeaderClaiming(c.width, c.height));
        EXPECT_TRUE(generator.scale(image, QSizeF(800, 800), 62, thumbs + "/huge_THINT",
                                    ThumbnailGenerator::PNG, false));
        EXPECT_FALSE(QFileInfo::exists(thumbs + "/huge_THINT"));
        // Only the start of the line is compared, which leaves the reason open for each image. The
        // check after the loop wants the size named as the reason at least once.
        EXPECT_TRUE(trace().contains(QString("no preview for %1").arg(image)));
    }
    EXPECT_TRUE(trace().contains("is too large"));
}

class RecordingHandler : public Thumbnailhandler {
public:
    void didThumbnailGeneratorStarted(ThumbnailGenerator*) override { events << "started"; }
    void didThumbnailGeneratorFinished(ThumbnailGenerator*) override { events << "finished"; }
    QStringList events;
};

TEST_F(ThumbnailGeneratorTest, AGenerationMirrorsTheImagesFoldersAndConsumesTheLists) {
    RecordingHandler handler;
    generator.setDelegate(&handler);
    const QString pictures = root.path("home/alice/My Pictures");
    const QString first = saveImage(pictures + "/beach.jpg", pattern(1200, 900), "JPEG");
    const QString second = saveImage(pictures + "/2024/Snow.PNG", pattern(200, 100), "PNG");
    generator.saveSourceFilesList(first);
    generator.saveSourceFilesList(second);
    // This path climbs out of the pictures folder with two dots. It has to be refused, so that
    // neither the place it resolves to nor its mirror below the thumbnail folder gets a preview.
    generator.saveSourceFilesList(pictures + "/../escape.jpg");
    generator.saveSourceFilesList(pictures + "/notes.txt");

    // Far fewer than 450 paths were saved, so the run has to take up a list that is only partly
    // filled.
    generator.generateThumbnails();
    // Events and previews are read only after this wait; before it the run may still be going on.
    generator.waitForGeneration();

    EXPECT_EQ(handler.events, QStringList({"started", "finished"}));
    // The source path is absolute and begins with a slash, so appending it to the thumbnail folder
    // gives the mirrored place directly.
    EXPECT_EQ(QImage(thumbs + first + "_THINT").size(), QSize(800, 600));
    EXPECT_EQ(QImage(thumbs + first + "_THSML").size(), QSize(150, 150));
    EXPECT_EQ(QImage(thumbs + second + "_THINT").size(), QSize(200, 100));
    // 200 x 100 fits the large box but not the small one, where it shrinks to 150 x 75 and is
    // padded to the full square.
    EXPECT_EQ(QImage(thumbs + second + "_THSML").size(), QSize(150, 150));
    EXPECT_TRUE(QDir(thumbs).entryList({"*.tsthmtxt"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.path("home/alice/escape.jpg_THINT")));
    EXPECT_FALSE(QFileInfo::exists(thumbs + root.path("home/alice/escape.jpg_THINT")));
    EXPECT_TRUE(trace().contains("not a clean absolute path"));
    EXPECT_EQ(QFileInfo(thumbs + pictures).permissions() & 0x0077, 0);
    // The file name is dropped, and the returned folder ends with a slash so that a name can be
    // appended to it.
    EXPECT_EQ(generator.createDestinationHeirarchy("/a/b/c.jpg"), thumbs + "/a/b/");
    EXPECT_TRUE(QFileInfo(thumbs + "/a/b").isDir());
}

} // namespace
