// The previews of the images an Orka account's interactive backup sent go up beside them in the
// computer's folder once the run is reported; a classic account's backup makes none.
#include "InteractiveBackupFixture.h"
#include "InteractiveThumbnails.h"

#include <QImage>
#include <QImageReader>

namespace {

using namespace InteractiveRuns;

// Red and green follow the position and wrap every 100 pixels, so red runs from 40 to 139 and
// green from 60 to 159, both within a byte: x = 250 gives 40 + 50 = 90.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + x % 100, 60 + y % 100, 120));
    return image;
}

// Both kinds of account take the same steps in one test. Each gets a folder named after its
// variant, and the shell is dropped at the end of a round so that the next login starts with none
// left over.
TEST_F(InteractiveBackup, AnOrkaBackupUploadsThePreviewsOfItsImagesAndAClassicOneNone) {
    for (const Variant& variant :
         {Variant{"orka", true, false, false}, Variant{"classic", false, false, false}}) {
        SCOPED_TRACE(variant.name);
        logIn(variant);
        const QString folder = world.path(QString("home/alice/Pictures %1").arg(variant.name));
        QDir().mkpath(folder);
        const QString image = folder + "/beach.jpg";
        ASSERT_TRUE(pattern(1200, 900).save(image, "JPEG"));
        const QString text =
            world.makeFile(QString("home/alice/Pictures %1/notes.txt").arg(variant.name), "not an image");

        const std::optional<TwoEngineRun::Result> result = backUpToTheEnd({folder}, 60);
        ASSERT_TRUE(result.has_value()) << traceText().toStdString();
        ASSERT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Completed);
        EXPECT_EQ(fileContents(stored(image)), fileContents(image));

        if (variant.orka) {
            // The small preview's arrival shows that the upload is under way; waitForUpload then
            // has to return before either preview is read.
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(stored(image) + "_THSML"); }, 60))
                << traceText().toStdString();
            shell->interactiveRunHost().thumbnails().waitForUpload();
            QImageReader large(stored(image) + "_THINT");
            // 1200 by 900 scaled by two thirds gives 800 by 600, the same 4:3 shape, while the
            // small preview is square whatever the image's shape.
            EXPECT_EQ(large.read().size(), QSize(800, 600)) << large.errorString().toStdString();
            EXPECT_EQ(QImageReader(stored(image) + "_THSML").read().size(), QSize(150, 150));
        } else {
            // With no file to wait for, the absence is checked only after this call, so that a
            // late preview could not slip past.
            shell->interactiveRunHost().thumbnails().waitForUpload();
            EXPECT_FALSE(QFileInfo::exists(stored(image) + "_THINT"));
        }
        EXPECT_FALSE(QFileInfo::exists(stored(text) + "_THINT"));
        const QString root = shell->pathForApplicationFile(NorvaneforMacController::kRootUserFolder);
        EXPECT_TRUE(QDir(root).entryList({"Thumbs_*"}, QDir::Dirs).isEmpty())
            << "the working folder goes once its previews are up";
        dropShell();
    }
}

} // namespace
