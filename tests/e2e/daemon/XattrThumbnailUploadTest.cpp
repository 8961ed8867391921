// The extended-attribute backup and the thumbnail backup end to end: attribute lists and
// image previews go up through upload jobs of the transfer tool into the stand-in storage, and
// attribute lists read back from there are applied to a restored copy.
#include "HeldFolder.h"
#include "NVXattrBackupManager.h"
#include "NVXattrWrapper.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "ThumbnailController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

const QString kPassword = "e2e pa$$ 'wörd\" [x]";

// The colour changes from pixel to pixel, so the saved picture has real content to compress. Red
// stays within 30 to 149 and green within 50 to 169, inside the 0 to 255 a channel can hold.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(30 + x % 120, 50 + y % 120, 90));
    return image;
}

// Values go in as QByteArray, so binary content keeps its zero bytes and the maps can be compared
// directly with those read back from the files.
QVariantMap attrs(std::initializer_list<std::pair<QString, QByteArray>> entries) {
    QVariantMap map;
    for (const auto& [name, value] : entries)
        map.insert(name, value);
    return map;
}

// A semaphore remembers a finish that comes before the test starts to wait, and waiting on it
// needs no event loop.
class Owner : public ThumbnailControllerHandler {
public:
    void didThumbnailOperationFinished(ThumbnailController*) override { done.release(); }
    QSemaphore done;
};

class XattrThumbnailUploadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("olga", world.orkaAccount(kPassword));
    }

    int argc = 1;
    char name[24] = "xattr-thumbnail-upload";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    StandinWorld world;
};

TEST_F(XattrThumbnailUploadTest, AttributesAreUploadedAndComeBackOnARestoredCopy) {
    const QString scanned = world.path("tm/Backups.backupdb");
    world.makeFile("tm/Backups.backupdb/Machine/report.txt", "report");
    world.makeFile("tm/Backups.backupdb/Machine/Latest/deeper.txt", "deeper");
    world.makeFile("tm/Backups.backupdb/notes.txt", "notes");
    // Tries a throwaway attribute first: some file systems refuse the user namespace with ENOTSUP,
    // and the test is then skipped. Other errors are left to the ASSERTs below. The probe is
    // removed again so that it does not end up among the attributes of notes.txt.
    if (::setxattr(QFile::encodeName(scanned + "/notes.txt").constData(), "user.probe", "1", 1, 0) != 0 &&
        errno == ENOTSUP)
        GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
    ::removexattr(QFile::encodeName(scanned + "/notes.txt").constData(), "user.probe");
    const QVariantMap machine = attrs({{"user.kind", "machine"}});
    // The length of 3 is given because the value starts with a zero byte; taken as a C string it
    // would be empty.
    const QVariantMap report = attrs({{"user.color", "green"}, {"user.blob", QByteArray("\x00\x01\xff", 3)}});
    const QVariantMap latest = attrs({{"user.when", "today"}});
    const QVariantMap notes = attrs({{"user.note", "keep me"}});
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(machine, scanned + "/Machine", false));
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(report, scanned + "/Machine/report.txt", false));
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(latest, scanned + "/Machine/Latest", false));
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(notes, scanned + "/notes.txt", false));

    // One manager is shared by the whole process, so every setting this test depends on is made
    // here, before the first upload.
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
    manager.SetUserName("olga");
    manager.SetPassword(kPassword);
    manager.SetServerIP("127.0.0.1");
    manager.SetPortStr("--port=443");
    manager.SetExecutorPath(world.tool("ExecuterPathOrka"));
    manager.SetOrkaUser(true);
    manager.SetDefaultKeyFlag(true);
    const QString lists = world.path("user/XattrLists");
    // The order is fixed: the lists are first written to a local folder, then sent from there, and
    // the uploads must be over before the account is looked at.
    manager.storeXattributesForTimeMachine(scanned, lists);
    manager.backupFile(lists, "/tm/Backups.backupdb");
    manager.waitForUploads();

    const QString account = world.stored("olga", "tm/Backups.backupdb");
    // There is one list for each entry directly under the scanned folder. Machine's list also
    // covers report.txt and Latest beneath it, which is why the two lists copied below are enough
    // to bring back all four sets of attributes.
    ASSERT_TRUE(QFileInfo::exists(account + "/.__Machine.idxlist"));
    ASSERT_TRUE(QFileInfo::exists(account + "/.__notes.txt.idxlist"));
    // A file of this name must not turn up in the account next to the attribute lists.
    EXPECT_FALSE(QFileInfo::exists(account + "/source.txt"));

    // The restore brings the items back without attributes; the lists come from the account.
    const QString restored = world.path("restore/Backups.backupdb");
    world.makeFile("restore/Backups.backupdb/Machine/report.txt", "report");
    world.makeFile("restore/Backups.backupdb/Machine/Latest/deeper.txt", "deeper");
    world.makeFile("restore/Backups.backupdb/notes.txt", "notes");
    for (const QString& list : {QString(".__Machine.idxlist"), QString(".__notes.txt.idxlist")})
        ASSERT_TRUE(QFile::copy(account + "/" + list, restored + "/" + list));
    manager.resetXattributesForTimeMachine(*HeldFolder::open(restored), restored);

    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Machine", false), machine);
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Machine/report.txt", false), report);
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/Machine/Latest", false), latest);
    EXPECT_EQ(NVXattrWrapper::allXattributes(restored + "/notes.txt", false), notes);
    // deeper.txt never had attributes, so it must not pick up those of the folder it lies in.
    EXPECT_TRUE(NVXattrWrapper::allXattributes(restored + "/Machine/Latest/deeper.txt", false).isEmpty());
    // The lists are used up by the restore and must not stay among the user's files. Their names
    // begin with a dot, so without QDir::Hidden this check would pass even if they were still
    // there.
    EXPECT_TRUE(QDir(restored).entryList({"*.idxlist"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(XattrThumbnailUploadTest, PreviewsOfTheRunsImagesReachTheAccountAndDamagedOnesAreSkipped) {
    const QString pictures = world.path("home/olga/My Pictures");
    QDir().mkpath(pictures);
    ASSERT_TRUE(pattern(1600, 1200).save(pictures + "/beach.jpg", "JPEG"));
    // The ending in capitals checks that images are recognised whatever the case of their suffix.
    ASSERT_TRUE(pattern(300, 200).save(pictures + "/Logo.PNG", "PNG"));
    QByteArray whole;
    {
        QFile file(pictures + "/beach.jpg");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole = file.readAll();
    }
    // The first third of a real JPEG: it begins as a valid picture and breaks off in the middle.
    world.makeFile("home/olga/My Pictures/cut.jpg", whole.left(whole.size() / 3));
    // Here the ending promises an image but the content is random, so the name alone must not be
    // enough for a preview.
    world.makeFile("home/olga/My Pictures/noise.png", randomBytes(5000));
    world.makeFile("home/olga/My Pictures/notes.txt", "not an image");

    // Declared before the controller, so it is still there for as long as the controller can call
    // it.
    Owner owner;
    const QString thumbs = world.path("user/Thumbs_2026-03-14");
    ThumbnailController controller(thumbs, {{"username", "olga"},
                                            {"password", kPassword},
                                            {"server", "127.0.0.1"},
                                            {"port", "--port=443"},
                                            {"isOrkaUser", true},
                                            {"isDefaultKey", true},
                                            {"privateKeyPath", ""},
                                            {"ExePath", world.tool("ExecuterPathOrka")},
                                            {"destination", "thumbs"}});
    // Set before the work starts, or the finish would go unheard and the wait below would run its
    // full two minutes.
    controller.setDelegate(&owner);
    for (const QString& file : QStringList{"beach.jpg", "Logo.PNG", "cut.jpg", "noise.png", "notes.txt"})
        controller.checkAndConstructSourceFiles(pictures + "/" + file);
    controller.generateAndBackupThumbnails();
    ASSERT_TRUE(owner.done.tryAcquire(1, 120000));
    // The notice is waited for first and the operation itself after it, so nothing is still at
    // work when the account, the trace and the local folder are examined.
    controller.waitForOperation();

    // The large preview halves 1600 x 1200 to 800 x 600 but leaves 300 x 200 as it is, so small
    // pictures are not enlarged. The small preview is 150 x 150 for both, whatever their
    // proportions.
    const struct {
        QString image;
        QSize large;
        QSize small;
    } made[] = {{pictures + "/beach.jpg", {800, 600}, {150, 150}},
                {pictures + "/Logo.PNG", {300, 200}, {150, 150}}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.image.toStdString());
        for (const auto& [suffix, size] :
             {std::pair{QString("_THINT"), m.large}, std::pair{QString("_THSML"), m.small}}) {
            // The suffix follows the whole file name, as in beach.jpg_THINT, and the full local
            // path is kept below "thumbs". The reader therefore has to tell the format from the
            // content, and it is jpeg for the PNG picture too.
            QImageReader reader(world.stored("olga", "thumbs" + m.image + suffix));
            EXPECT_EQ(reader.format(), "jpeg");
            EXPECT_EQ(reader.read().size(), size) << reader.errorString().toStdString();
        }
    }
    // Neither size may exist, so a picture that fails must not leave half a pair behind.
    for (const QString& skipped : QStringList{"cut.jpg", "noise.png", "notes.txt"}) {
        EXPECT_FALSE(QFileInfo::exists(world.stored("olga", "thumbs" + pictures + "/" + skipped + "_THINT")));
        EXPECT_FALSE(QFileInfo::exists(world.stored("olga", "thumbs" + pictures + "/" + skipped + "_THSML")));
    }
    QFile trace(TSLocalizedString("InteractiveTraceFilePath"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString traced = QString::fromUtf8(trace.readAll());
    // A damaged picture is skipped but not silently: the trace has to name it by its full path.
    EXPECT_TRUE(traced.contains("no preview for " + pictures + "/cut.jpg")) << traced.toStdString();
    EXPECT_TRUE(traced.contains("no preview for " + pictures + "/noise.png"));
    // The local folder only holds the previews until they are sent and must be gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(thumbs));
}

} // namespace
