// The previews of the images an Orka account's interactive backup sent go up beside them in the
// computer's folder once the run is reported; a classic account's backup makes none, and a
// cancelled one uploads none.
#include "InteractiveBackupFixture.h"
#include "InteractiveThumbnails.h"

#include <QImage>
#include <QImageReader>
#include <QSignalSpy>

#include <algorithm>

namespace {

using namespace InteractiveRuns;

// Colours repeat every 100 pixels each way and stay within a byte: red runs from 40 to 139, green
// from 60 to 159. The pixel at (150, 30), for example, gets red 40 + 50 = 90 and green 60 + 30 =
// 90.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + x % 100, 60 + y % 100, 120));
    return image;
}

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
        // The later checks dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(result.has_value()) << traceText().toStdString();
        ASSERT_EQ(result->outcome, TwoEngineRun::Result::Outcome::Completed);
        EXPECT_EQ(fileContents(stored(image)), fileContents(image));

        if (variant.orka) {
            // The run's result says nothing of the previews, which go up after it, so the small
            // one is polled for before the upload is waited out and the large one read.
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(stored(image) + "_THSML"); }, 60))
                << traceText().toStdString();
            shell->interactiveRunHost().thumbnails().waitForUpload();
            // The large preview keeps the 4:3 shape, 1200x900 scaled by 2/3 to 800x600, while the
            // small one is a 150x150 square whatever the image's shape.
            QImageReader large(stored(image) + "_THINT");
            EXPECT_EQ(large.read().size(), QSize(800, 600)) << large.errorString().toStdString();
            EXPECT_EQ(QImageReader(stored(image) + "_THSML").read().size(), QSize(150, 150));
        } else {
            // Without this wait a missing preview could just mean one that is not up yet.
            shell->interactiveRunHost().thumbnails().waitForUpload();
            EXPECT_FALSE(QFileInfo::exists(stored(image) + "_THINT"));
        }
        EXPECT_FALSE(QFileInfo::exists(stored(text) + "_THINT"));
        // The folder is looked for once, without polling, so this relies on the waitForUpload() in
        // both branches above.
        const QString root = shell->pathForApplicationFile(NorvaneforMacController::kRootUserFolder);
        EXPECT_TRUE(QDir(root).entryList({"Thumbs_*"}, QDir::Dirs).isEmpty())
            << "the working folder goes once its previews are up";
        // Each variant logs in afresh, so the shell of this one goes before the next turn of the
        // loop.
        dropShell();
    }
}

// A cancel ends everything the run started: the previews of the images it sent before it are
// neither made nor uploaded, no tool is left, and the working folder goes.
TEST_F(InteractiveBackup, ACancelledOrkaBackupUploadsNoPreviews) {
    logIn({"orka", true, false, false}, 256);
    const QString folder = world.path("home/alice/Pictures cancelled");
    QDir().mkpath(folder);
    QStringList images;
    for (int index = 0; index < 4; ++index) {
        images << folder + QString("/photo %1.jpg").arg(index);
        ASSERT_TRUE(pattern(1200, 900).save(images.last(), "JPEG"));
    }
    // Twelve files of 1 MiB give the run more to send than the images. Should it complete before
    // the cancel, the outcome check below fails.
    for (int index = 0; index < 12; ++index)
        writeText(folder + QString("/large %1.bin").arg(index), randomBytes(1 << 20));
    TwoEngineRun* run = backUp({folder});
    ASSERT_NE(run, nullptr);
    // A spy counts only what is emitted after it is made, so it comes before the cancel.
    QSignalSpy finished(run, &TwoEngineRun::finished);
    // The cancel waits for one stored image; before that there would be no sent image to withhold
    // a preview of.
    ASSERT_TRUE(waitFor(
        [&] {
            return std::any_of(images.cbegin(), images.cend(),
                               [&](const QString& image) { return QFileInfo::exists(stored(image)); });
        },
        120))
        << traceText().toStdString();
    // Taken just before the cancel, so that mid() below leaves only later tool runs: with 5
    // recorded here, it starts at the sixth.
    const qsizetype runsBefore = world.toolRuns().size();

    shell->CancelBackupProcess();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 30));
    EXPECT_EQ(finished.at(0).at(0).value<TwoEngineRun::Result>().outcome,
              TwoEngineRun::Result::Outcome::Cancelled);
    // This trace line shows that the preview step was reached and declined, which missing files
    // alone would not prove.
    EXPECT_TRUE(
        waitFor([&] { return traceText().contains("The cancelled run's previews are not uploaded"); }, 30))
        << traceText().toStdString();
    shell->interactiveRunHost().thumbnails().waitForUpload();
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 10))
        << "no tool of the run is left";
    for (const QStringList& arguments : world.toolRuns().mid(runsBefore))
        EXPECT_FALSE(arguments.contains("--thumbnail")) << arguments.join(' ').toStdString();
    // Which images were sent before the cancel varies, so all four are checked.
    for (const QString& image : images) {
        EXPECT_FALSE(QFileInfo::exists(stored(image) + "_THINT")) << image.toStdString();
        EXPECT_FALSE(QFileInfo::exists(stored(image) + "_THSML")) << image.toStdString();
    }
    const QString root = shell->pathForApplicationFile(NorvaneforMacController::kRootUserFolder);
    EXPECT_TRUE(QDir(root).entryList({"Thumbs_*"}, QDir::Dirs).isEmpty());
    dropShell();
}

} // namespace
