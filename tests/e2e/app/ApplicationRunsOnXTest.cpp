// The built application logged in to the account service's stand-in on an X display of the
// test's own: the toolbar's backup button starts a backup of the user's set, whose progress
// window shows the run's figures under "Backup is in progress..." and is gone once the files are
// stored, and the account's tree lists them; then the account's folder dragged from the remote
// outline onto the home folder's row restores it there under "Restore is in progress...", and
// the folder ticked and restored by the toolbar's button goes where the chooser says. The progress
// window's Cancel stops a backup and a restore with no tool left; a restore whose tool cannot start
// ends as a restore, one whose storage goes away ends once its retries are used up, and one whose
// folder is replaced by a link stops without writing through it; after each the next backup runs,
// as it does after a backup the storage refused.
// Disconnect during a backup stops it and asks the daemon to take what it sent; a Time Machine
// folder's attributes go to the account with the Backup button's run. The shots
// stay under the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonRequestFile.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "InteractiveBackupFixture.h"
#include "NVXattrWrapper.h"
#include "PlainRelay.h"
#include "PointerDrag.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "QtRunTimer.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "XScreen.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <sys/xattr.h>

namespace {

const QString kBackupProgressTitle = QStringLiteral("Backup: Norvane progress");
const QString kRestoreProgressTitle = QStringLiteral("Restore: Norvane progress");

// A running transfer's figures: a share done above nothing, as "0.29%", the time left, and the
// bytes done out of the set's size, which the run knows from its start.
bool showsFigures(const QStringList& texts) {
    static const QRegularExpression share(QStringLiteral("^([0-9]+(\\.[0-9]+)?)%$"));
    for (const QString& text : texts)
        if (const QRegularExpressionMatch match = share.match(text); match.hasMatch())
            return match.captured(1).toDouble() > 0 && texts.contains("Time remaining:") &&
                   !texts.filter(" out of ").isEmpty();
    return false;
}

// The share, in percent, of the picture's pixels that the screen shows at the same place.
int shownShare(const QImage& screen, const QRect& frame, const QImage& picture) {
    const QImage area = screen.copy(frame).convertToFormat(QImage::Format_RGB32);
    const QImage own = picture.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(area.width(), own.width());
    const int height = std::min(area.height(), own.height());
    if (width <= 0 || height <= 0)
        return 0;
    qint64 same = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            same += area.pixel(x, y) == own.pixel(x, y);
    return int(same * 100 / (qint64(width) * height));
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

bool sameFiles(const QMap<QString, QByteArray>& expected,
               const std::function<QString(const QString&)>& placeOf) {
    for (auto file = expected.cbegin(); file != expected.cend(); ++file)
        if (fileContents(placeOf(file.key())) != file.value())
            return false;
    return true;
}

// The transfer tools among the process's descendants, by their pids.
QList<qint64> transferToolsUnder(qint64 ancestor) {
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    QSet<qint64> under{ancestor};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (under.contains(it.value()) && !under.contains(it.key()))
                grew = (under.insert(it.key()), true);
    }
    QList<qint64> tools;
    for (const qint64 pid : under)
        if (QFileInfo(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName() ==
            QLatin1String("norvane-transfer-tool"))
            tools << pid;
    return tools;
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The built application on the test's own display, logged in to the stand-in's classic account
// with a backup set of the home folder's Documents and an earlier computer's folder in the account.
class ApplicationRunsOnX : public ApplicationOnXFixture {
protected:
    // Slow enough a link for the window to show figures for some seconds. A folder of shots per
    // test, and the tunnel's local port the test's own, as ctest runs the tests side by side.
    ApplicationRunsOnX()
        : ApplicationOnXFixture(
              {.user = "alice", .extra = {{"linkRateKBps", 64}}, .computerFolderOff = true},
              QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/application-runs-on-x/" +
                  QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()),
              {{"SSLPort", freeTunnelPort()}}) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int index = 0; index < 8; ++index) {
            const QString path = home + QString("/Documents/part %1.bin").arg(index);
            backupSet.insert(path, randomBytes(256 * 1024));
            writeText(path, backupSet.value(path));
            const QString stored = QString("Archive/older %1.bin").arg(index);
            archive.insert(stored, randomBytes(512 * 1024));
            writeText(world.stored("alice_c", stored), archive.value(stored));
        }
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = home;
        fillers.account = "alice";
        setFile = QDir::cleanPath(ConfiguredPath::resolve("BackupsetPath", fillers));
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
        ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Documents"}));

        int screenNumber = 0;
        connection.reset(xcb_connect(desktop->display().toLatin1().constData(), &screenNumber));
        ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    }

    // Waits until every file of the backup set is stored as it is.
    bool setStored(int seconds) {
        return waitFor(
            [&] {
                return sameFiles(backupSet,
                                 [&](const QString& path) { return world.stored("alice_c", path.mid(1)); });
            },
            seconds);
    }

    QImage grab() const {
        return grabScreen(connection.get(), screen->root,
                          QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    }

    // The run's progress window with the texts of its latest showing, its picture kept as
    // "<name>.png", and where it is; waits until the texts are as the condition asks.
    struct Showing {
        QStringList texts;
        QImage picture;
        QRect frame;
    };
    std::optional<Showing> progressShowing(const QString& title, const QString& name,
                                           const std::function<bool(const QStringList&)>& condition) {
        Showing showing;
        if (!waitFor([&] { return condition(showing.texts = shotLines(latest + ".txt")); }, 120)) {
            ADD_FAILURE() << "the progress window shows:\n"
                          << showing.texts.join('\n').toStdString() << "\n"
                          << tessaryExtension::loadStringFromFile(
                                 TSLocalizedString("InteractiveTraceFilePath"))
                                 .right(3000)
                                 .toStdString();
            return std::nullopt;
        }
        QFile::remove(shots + "/" + name + ".png");
        if (!QFile::copy(latest + ".png", shots + "/" + name + ".png"))
            return std::nullopt;
        showing.picture = QImage(shots + "/" + name + ".png");
        showing.frame = windowOnScreen(visibleWindow(title));
        return showing;
    }

    // Once the run's window is gone, and the main window drawn again where it was, the screen is
    // kept as "<name>.png".
    void saveEndOnceGone(const QString& title, const Showing& showing, const QString& name) {
        EXPECT_TRUE(waitFor([&] { return visibleWindow(title).isEmpty(); }, 60))
            << "the progress window goes at the run's end";
        QImage screenNow;
        EXPECT_TRUE(
            waitFor([&] { return shownShare(screenNow = grab(), showing.frame, showing.picture) < 50; }, 30))
            << "the window's place is drawn again";
        EXPECT_TRUE(screenNow.save(shots + "/" + name + ".png"));
    }

    // The main window once it is shown.
    QString mainWindow() const {
        QString window;
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60);
        return window;
    }

    void clickToolbar(const QString& window, const QString& action) {
        std::optional<QPoint> button;
        ASSERT_TRUE(
            waitFor([&] { return (button = placeOf(shots + "/main-window.txt", action)).has_value(); }, 60))
            << "the main window lists its toolbar's " << action.toStdString();
        clickAt(window, *button);
    }

    // The toolbar's Backup clicked, and again as a user clicks again when it did nothing: the
    // button starts nothing while a job of the login's or an earlier run's end (the account's
    // listing, its used space) still works, which takes longer on a loaded machine. A run is such
    // a job itself, so no click starts a second one. True once the run's progress window shows.
    bool backupStarted(const QString& window) {
        return waitFor(
            [&] {
                clickToolbar(window, "onBackup:");
                return waitFor([] { return !visibleWindow(kBackupProgressTitle).isEmpty(); }, 5);
            },
            120);
    }

    // The row's box ticked in the remote outline.
    void tick(const QString& window, const QString& row) {
        const QString outline = shots + "/remote-outline.txt";
        std::optional<OutlineRow> entry;
        ASSERT_TRUE(waitFor([&] { return (entry = outlineEntryOf(outline, row)).has_value(); }, 60))
            << "the remote outline lists " << row.toStdString();
        clickAt(window, entry->box);
        ASSERT_TRUE(waitFor(
            [&] {
                const std::optional<OutlineRow> now = outlineEntryOf(outline, row);
                return now && now->checkState == Qt::Checked;
            },
            30))
            << row.toStdString() << "'s box is ticked";
    }

    // The toolbar's Restore of what the tree ticks, into the folder typed into the chooser; the
    // chooser as the user first sees it is kept as "restore-chooser.png".
    void restoreTickedInto(const QString& window, const QString& target) {
        clickToolbar(window, "onRestore:");
        ASSERT_TRUE(sheetShown("Where to Restore?")) << "the restore asks where to";
        grab().save(shots + "/restore-chooser.png");
        ASSERT_TRUE(typeIntoChooser("Where to Restore?", target)) << "the chooser took the folder";
    }

    // The Cancel button of the run's progress window, clicked where the window shows it.
    void cancelFromProgressWindow(const QString& title) {
        QString progress;
        ASSERT_TRUE(waitFor([&] { return !(progress = visibleWindow(title)).isEmpty(); }, 60));
        std::optional<QPoint> cancel;
        ASSERT_TRUE(waitFor(
            [&] {
                return (cancel = placeOf(shots + "/progress-window.txt", "CancelBackupProcess:")).has_value();
            },
            30))
            << "the progress window lists its Cancel button";
        // On top of the main window the run was started from, as the user sees it before the click.
        xdotool({"windowraise", progress});
        grab().save(shots + "/before-cancel.png");
        clickAt(progress, *cancel);
    }

    // The sheet with the title is on the screen.
    static bool sheetShown(const QString& title) {
        return waitFor([&] { return !visibleWindow(title).isEmpty(); }, 60);
    }

    // Files of 1 MB enough to keep a run going for a while at the stand-in's rate, so that it can be
    // cancelled in the middle.
    static void addLargeFiles(const std::function<QString(int)>& pathOf) {
        for (int index = 0; index < 24; ++index)
            writeText(pathOf(index), randomBytes(1 << 20));
    }

    static QString interactiveSessionLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"));
    }

    static QString traceLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }

    // What the account's log folder holds of the records uploaded so far.
    QByteArray uploadedRecords() const {
        QByteArray text;
        QDirIterator it(world.stored("alice_c", "backup_restore_logs_do_not_delete"), {"*.xml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            text += fileContents(it.next());
        return text;
    }

    // A record of the account's log folder that holds every one of the texts.
    bool recordUploaded(const QStringList& texts) const {
        const QString all = QString::fromUtf8(uploadedRecords());
        for (const QString& record : all.split("</record>"))
            if (std::all_of(texts.cbegin(), texts.cend(),
                            [&](const QString& text) { return record.contains(text); }))
                return true;
        return false;
    }

    // A record of the run records kept on this computer for the account's log folder that holds
    // every one of the texts, whether or not it could be uploaded.
    bool localRecordKept(const QStringList& texts) const {
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = home;
        fillers.account = "alice";
        QDirIterator it(ConfiguredPath::resolve("RootUserFolder", fillers) + "/SessionUpload", QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            for (const QString& record : QString::fromUtf8(fileContents(it.next())).split("</record>"))
                if (std::all_of(texts.cbegin(), texts.cend(),
                                [&](const QString& text) { return record.contains(text); }))
                    return true;
        return false;
    }

    // The run's end sheet with the title says the text; its OK is pressed as a user does, and it
    // goes.
    void answerEndSheet(const QString& title, const QString& context, const QString& text) {
        ASSERT_TRUE(sheetShown(title)) << traceLog().right(3000).toStdString();
        const QString listing = shots + "/sheet " + context + ".txt";
        EXPECT_TRUE(waitFor([&] { return !shotLines(listing).filter(text).isEmpty(); }, 30))
            << shotLines(listing).join('\n').toStdString();
        const QString sheet = visibleWindow(title);
        xdotool({"windowfocus", "--sync", sheet});
        xdotool({"key", "--window", sheet, "Return"});
        ASSERT_TRUE(waitFor([&] { return visibleWindow(title).isEmpty(); }, 30))
            << "the sheet goes at its OK";
    }

    // With SSL on, a second failure of the tunnel asks whether the run may go on without it; the
    // answer is clicked as a user does, and the question goes.
    void answerSecureConnectionQuestion(bool leave) {
        const QString title = QStringLiteral("Secure connection failed");
        ASSERT_TRUE(sheetShown(title)) << traceLog().right(3000).toStdString();
        const QString listing = shots + "/sheet Secure Connection Failed.txt";
        std::optional<QPoint> button;
        ASSERT_TRUE(waitFor(
            [&] {
                return (button = placeOf(listing, leave ? "Continue Without SSL" : "Keep SSL")).has_value();
            },
            30))
            << shotLines(listing).join('\n').toStdString();
        EXPECT_FALSE(shotLines(listing).filter("travel unencrypted").isEmpty())
            << shotLines(listing).join('\n').toStdString();
        grab().save(shots + "/secure-connection-question.png");
        const QString sheet = awaitVisibleWindow(title, 30);
        ASSERT_FALSE(sheet.isEmpty()) << "the sheet is on the screen";
        ASSERT_TRUE(waitFor(
            [&] {
                if (visibleWindow(title).isEmpty())
                    return true;
                clickAt(sheet, *button);
                return waitFor([&] { return visibleWindow(title).isEmpty(); }, 5);
            },
            60));
    }

    const QString latest = shots + "/progress-window-latest";
    const QString home = HostPaths::homeFolder();
    // The account's backup set, as the application reads it at the Backup button.
    QString setFile;
    QMap<QString, QByteArray> backupSet;
    QMap<QString, QByteArray> archive;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection;
    const xcb_screen_t* screen = nullptr;
};

TEST_F(ApplicationRunsOnX, ABackupFromTheButtonAndARestoreDraggedFromTheTreeShowTheirProgress) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));
    std::optional<QPoint> backup;
    ASSERT_TRUE(
        waitFor([&] { return (backup = placeOf(shots + "/main-window.txt", "onBackup:")).has_value(); }, 60))
        << "the main window lists its toolbar's backup button";
    xdotool({"windowfocus", "--sync", window});
    clickAt(window, *backup);

    const std::optional<Showing> backingUp =
        progressShowing(kBackupProgressTitle, "backup-running", showsFigures);
    ASSERT_TRUE(backingUp.has_value()) << "the progress window shows the run's figures";
    EXPECT_EQ(backingUp->texts.value(0), "Backup is in progress...") << "the box's title";
    EXPECT_FALSE(backingUp->texts.filter(QRegularExpression("/part [0-7]\\.bin$")).isEmpty())
        << "the current file's line ends with the file's name";
    EXPECT_GT(backingUp->picture.width(), 400);
    EXPECT_GT(distinctColours(backingUp->picture), 20) << "the window is drawn, not a blank ground";
    EXPECT_FALSE(backingUp->frame.isEmpty()) << "the window is on the screen";
    ASSERT_TRUE(setStored(120)) << "every file of the set is stored as it is";
    saveEndOnceGone(kBackupProgressTitle, *backingUp, "backup-end");
    const QString storedTop = home.section('/', 1, 1);
    EXPECT_TRUE(
        waitFor([&] { return outlineRowOf(shots + "/remote-outline.txt", storedTop).has_value(); }, 60))
        << "after the backup the account's tree lists what it stored, " << storedTop.toStdString();

    std::optional<QPoint> folder;
    ASSERT_TRUE(waitFor(
        [&] { return (folder = outlineRowOf(shots + "/remote-outline.txt", "Archive")).has_value(); }, 60))
        << "the remote outline lists the account's folder";
    const std::optional<QPoint> homeRow =
        placeOf(shots + "/main-window.txt", "DefaultBackupSetView/" + QFileInfo(home).fileName());
    ASSERT_TRUE(homeRow.has_value()) << "the local places list the home folder";
    QFile::remove(latest + ".txt");
    dragBetween(window, *folder, *homeRow);
    const std::optional<Showing> restoring =
        progressShowing(kRestoreProgressTitle, "restore-running", [](const QStringList& texts) {
            return texts.value(0) == "Restore is in progress...";
        });
    ASSERT_TRUE(restoring.has_value()) << "the dragged folder's restore shows its progress window";
    EXPECT_TRUE(restoring->texts.filter("back up").isEmpty()) << "a restore is not called a backup";
    EXPECT_GT(distinctColours(restoring->picture), 20);
    EXPECT_TRUE(waitFor(
        [&] { return sameFiles(archive, [&](const QString& path) { return home + "/" + path; }); }, 120))
        << "the folder is restored into the home folder as it is stored";
    saveEndOnceGone(kRestoreProgressTitle, *restoring, "restore-end");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The toolbar's backup button on a set that holds empty folders at three depths, names no list can
// carry (a carriage return, a line feed, bytes that are not UTF-8), a link and a pipe: every folder
// is stored, each file sent has its line in the session log, each path left out is named there
// with the count of its kind. What was left out is no failed file: the run completed, and its
// report carries the asterisk of a run that left something out.
TEST_F(ApplicationRunsOnX, TheBackupButtonSendsEveryFolderAndNamesWhatItLeftOut) {
    const QString documents = home + "/Documents";
    for (const char* empty : {"empty one", "deep/empty two", "deep/er/empty three"})
        ASSERT_TRUE(QDir().mkpath(documents + "/" + empty));
    QStringList leftOut;
    for (const QByteArray& name : {QByteArray("carriage\rreturn.txt"), QByteArray("line\nfeed.txt"),
                                   QByteArray("latin1-\xe9t\xe9.txt")}) {
        const QString path = makeFileNamedByBytes(documents, name, "left out");
        ASSERT_FALSE(path.isEmpty());
        leftOut << QString(path).replace('\n', "\\n").replace('\r', "\\r");
    }
    const QString link = documents + "/a link";
    ASSERT_TRUE(QFile::link(backupSet.firstKey(), link));
    const QString pipe = documents + "/a pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString log = TSLocalizedString("InteractiveSessionLog");
    QFile::remove(log);

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));
    std::optional<QPoint> backup;
    ASSERT_TRUE(
        waitFor([&] { return (backup = placeOf(shots + "/main-window.txt", "onBackup:")).has_value(); }, 60));
    xdotool({"windowfocus", "--sync", window});
    clickAt(window, *backup);
    ASSERT_TRUE(waitFor(
        [&] {
            const QString text = tessaryExtension::loadStringFromFile(log);
            return text.indexOf("alice has logged out",
                                text.indexOf("Number of files considered for backup")) >= 0;
        },
        180))
        << tessaryExtension::loadStringFromFile(log).toStdString();

    const QString text = tessaryExtension::loadStringFromFile(log);
    EXPECT_EQ(foldersUnder(world.stored("alice_c", documents.mid(1))), foldersUnder(documents))
        << "every folder is stored, the empty ones at every depth too";
    EXPECT_EQ(text.count(" Backed up file: "), backupSet.size());
    for (const QString& line :
         QStringList{"Number of files considered for backup: 8 file(s)", "Number of files backed up: 8",
                     "Number of symbolic links not backed up: 1  link(s)",
                     "Number of files not backed up for their names: 3  file(s)", link,
                     "Number of pipes, sockets and devices not backed up: 1  item(s)", pipe} +
             leftOut)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(text.count("Successfully completed backup"), 1) << text.toStdString();
    EXPECT_FALSE(text.contains("Number of files not transferred")) << text.toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            return traceLog().contains(
                "sendNotificationReports: Interactive backup completed successfully*.");
        },
        30))
        << traceLog().right(3000).toStdString();
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The toolbar's Backup button for an account whose storage takes no writes (the rsync daemon serves
// its module read only): no file of the set reaches the account, the session log counts each as not
// transferred, the run is neither reported as a success nor retried as a lost connection, and once
// the storage takes writes again the Backup button's next run stores the whole set.
TEST_F(ApplicationRunsOnX, ABackupToAStorageThatRefusesWritesSaysSoAndTheNextOneRuns) {
    RememberedAccount refusing{
        .user = "alice", .extra = {{"linkRateKBps", 64}, {"readOnly", true}}, .computerFolderOff = true};
    ASSERT_TRUE(ApplicationDesktop::remember(world, refusing));
    const QString log = TSLocalizedString("InteractiveSessionLog");
    QFile::remove(log);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            const QString text = interactiveSessionLog();
            return text.indexOf("alice has logged out", text.indexOf("Content of the current backup set")) >=
                   0;
        },
        180))
        << interactiveSessionLog().right(3000).toStdString() << "\n"
        << traceLog().right(3000).toStdString();

    const QString text = interactiveSessionLog();
    for (const QString& path : backupSet.keys())
        EXPECT_FALSE(QFileInfo::exists(world.stored("alice_c", path.mid(1)))) << path.toStdString();
    EXPECT_FALSE(text.contains(" Backed up file: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("Successfully completed backup")) << text.toStdString();
    EXPECT_TRUE(text.contains("Number of files not transferred: 8")) << text.toStdString();
    // A refusal is no lost connection: it is not retried, and the secure connection stays on.
    for (const char* retried : {"Retrying", "Primary connection has failed", "Connection Failed"})
        EXPECT_FALSE(text.contains(retried)) << retried << "\n" << text.toStdString();

    refusing.extra.remove("readOnly");
    ASSERT_TRUE(ApplicationDesktop::remember(world, refusing));
    EXPECT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    EXPECT_TRUE(setStored(180)) << "the next backup stores every file of the set\n"
                                << traceLog().right(3000).toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Another program listening on the application's configured tunnel port before the Backup button
// is pressed, a relay that would carry the backup to the storage server in clear: the backup goes
// through the application's own tunnel on a port of its own, and the relay hears nothing.
TEST_F(ApplicationRunsOnX, ABackupPassesARelayOnTheTunnelsPortByAndGoesThroughItsOwnTunnel) {
    if (QStandardPaths::findExecutable("stunnel4").isEmpty())
        GTEST_SKIP() << "stunnel4 is not installed";
    PlainRelay relay(quint16(world.port().toUShort()));
    ASSERT_TRUE(relay.listen(quint16(TSLocalizedString("SSLPort").toUShort())));
    const QString serverLog = world.storage() + "/stunnel/stunnel.log";
    const qsizetype acceptedBefore = fileContents(serverLog).count("accepted connection");
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));
    std::optional<QPoint> backup;
    ASSERT_TRUE(
        waitFor([&] { return (backup = placeOf(shots + "/main-window.txt", "onBackup:")).has_value(); }, 60));
    xdotool({"windowfocus", "--sync", window});
    clickAt(window, *backup);

    ASSERT_TRUE(setStored(120)) << tessaryExtension::loadStringFromFile(
                                       TSLocalizedString("InteractiveTraceFilePath"))
                                       .right(3000)
                                       .toStdString();
    EXPECT_GT(fileContents(serverLog).count("accepted connection"), acceptedBefore)
        << "the server's tunnel carried the backup";
    EXPECT_EQ(relay.connections(), 0);
    EXPECT_EQ(relay.bytesHeard(), 0);
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The account's folder ticked in the tree, the toolbar's Restore button, and the folder typed into
// the chooser as a user would: the folder is restored there under "Restore is in progress...".
TEST_F(ApplicationRunsOnX, ARestoreFromTheButtonGoesIntoTheFolderChosen) {
    const QString target = home + "/Restored here";
    ASSERT_TRUE(QDir().mkpath(target));
    const QString log = TSLocalizedString("InteractiveSessionLog");
    QFile::remove(log);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));
    tick(window, "Archive");
    ASSERT_FALSE(HasFatalFailure());
    QFile::remove(latest + ".txt");
    restoreTickedInto(window, target);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<Showing> restoring =
        progressShowing(kRestoreProgressTitle, "restore-button-running", [](const QStringList& texts) {
            return texts.value(0) == "Restore is in progress...";
        });
    ASSERT_TRUE(restoring.has_value()) << "the restore shows its progress window";
    EXPECT_GT(distinctColours(restoring->picture), 20);
    EXPECT_TRUE(waitFor(
        [&] { return sameFiles(archive, [&](const QString& path) { return target + "/" + path; }); }, 120))
        << "the ticked folder is restored into the folder chosen";
    saveEndOnceGone(kRestoreProgressTitle, *restoring, "restore-button-end");
    // The session log counts the files the restore considered, and the run's record is a restore's.
    ASSERT_TRUE(waitFor(
        [&] {
            const QString text = tessaryExtension::loadStringFromFile(log);
            return text.indexOf("alice has logged out",
                                text.indexOf("Number of files considered for restore")) >= 0;
        },
        60))
        << tessaryExtension::loadStringFromFile(log).toStdString();
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(log).contains(
        QString("Number of files considered for restore: %1  file(s)").arg(archive.size())));
    EXPECT_TRUE(
        waitFor([&] { return uploadedRecords().contains("<optype>Interactive Restore</optype>"); }, 60))
        << uploadedRecords().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The application killed in the middle of a backup takes its tools along: nobody is left to
// read, pause or stop them. What the killed run left on disk does not keep the next start's
// backup from storing the whole set, nor does that backup stop a process it never ran.
TEST_F(ApplicationRunsOnX, AKilledApplicationsToolsEndWithItAndTheNextBackupCompletes) {
    // A click that came while the login's listing held the window is given again.
    const auto clickBackup = [&] {
        const QString window = mainWindow();
        return !window.isEmpty() && backupStarted(window);
    };
    const QString sleeper = installSleeper(world.root(), "elsewhere/norvane-transfer-tool");
    TestChild unrelated(sleeper, {"norvane-transfer-tool", "600"});
    ASSERT_TRUE(unrelated.started());

    QList<qint64> leftOver;
    {
        TestChild killed(NORVANE_APP_PROGRAM, {});
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(clickBackup()) << "the main window's Backup button starts a run";
        ASSERT_TRUE(waitFor([&] { return !(leftOver = transferToolsUnder(killed.pid())).isEmpty(); }, 60))
            << "the backup's tools run";
        ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
        ASSERT_TRUE(killed.waitForEnd().has_value());
    }
    for (const qint64 pid : leftOver)
        EXPECT_TRUE(waitFor([pid] { return !processRuns(pid); }, 10)) << "the killed run's tool " << pid;
    QFile::remove(shots + "/main-window.txt");
    QFile::remove(latest + ".txt");

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(clickBackup());
    EXPECT_TRUE(unrelated.isRunning()) << "a process of the same name that this program never ran";
    EXPECT_TRUE(setStored(180)) << "the new run stores every file of the set";
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kBackupProgressTitle).isEmpty(); }, 60))
        << "the new run ends";
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value()) << "the new run stops on SIGTERM";
}

// The progress window's Cancel during a backup: the application's tools end at once, the user is
// told "Backup canceled!", and the session log says the user cancelled.
TEST_F(ApplicationRunsOnX, TheProgressWindowsCancelStopsABackup) {
    addLargeFiles([&](int index) { return home + QString("/Documents/large %1.bin").arg(index); });
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    ASSERT_TRUE(waitFor([&] { return !transferToolsUnder(application.pid()).isEmpty(); }, 60))
        << "the backup's tools run\n"
        << traceLog().right(3000).toStdString();
    cancelFromProgressWindow(kBackupProgressTitle);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 10))
        << "no transfer tool is left";
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kBackupProgressTitle).isEmpty(); }, 30));
    EXPECT_TRUE(sheetShown("Backup canceled!")) << traceLog().right(3000).toStdString();
    EXPECT_TRUE(
        waitFor([] { return interactiveSessionLog().contains("Backup operation canceled by user"); }, 30))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_FALSE(interactiveSessionLog().contains("Successfully completed backup"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The same Cancel during a restore from the toolbar: its tools end, "Restore canceled!" shows, and
// the session log says the user cancelled the restore.
TEST_F(ApplicationRunsOnX, TheProgressWindowsCancelStopsARestore) {
    addLargeFiles(
        [&](int index) { return world.stored("alice_c", QString("Archive/large %1.bin").arg(index)); });
    const QString target = home + "/Restored here";
    ASSERT_TRUE(QDir().mkpath(target));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    tick(window, "Archive");
    ASSERT_FALSE(HasFatalFailure());
    restoreTickedInto(window, target);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return !transferToolsUnder(application.pid()).isEmpty(); }, 60))
        << "the restore's tools run\n"
        << traceLog().right(3000).toStdString();
    cancelFromProgressWindow(kRestoreProgressTitle);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 10))
        << "no transfer tool is left";
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kRestoreProgressTitle).isEmpty(); }, 30));
    EXPECT_TRUE(sheetShown("Restore canceled!")) << traceLog().right(3000).toStdString();
    EXPECT_TRUE(
        waitFor([] { return interactiveSessionLog().contains("Restore operation canceled by user"); }, 30))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_FALSE(interactiveSessionLog().contains("Restore completed"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// A file of the account restored while the transfer tool is missing: the restore ends as a restore
// that could not go on (its own text, its record an "Interactive Restore"), no job is left in
// progress, and once the tool is back the Backup button's run stores the whole set.
TEST_F(ApplicationRunsOnX, ARestoreWhoseToolIsMissingEndsAsARestoreAndTheNextBackupRuns) {
    const QString target = home + "/Restored here";
    ASSERT_TRUE(QDir().mkpath(target));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    const QString outline = shots + "/remote-outline.txt";
    std::optional<OutlineRow> folder;
    ASSERT_TRUE(waitFor([&] { return (folder = outlineEntryOf(outline, "Archive")).has_value(); }, 60));
    clickAt(window, folder->name);
    xdotool({"key", "--window", window, "Right"});
    tick(window, "older 3.bin");
    ASSERT_FALSE(HasFatalFailure());

    // What the login asked of the daemon has been taken, as the daemon would.
    const QString requests = TSLocalizedString("BGFilePath");
    QFile::remove(requests);
    const QString tool = world.tool("ExecuterPath");
    ASSERT_TRUE(QFile::rename(tool, tool + ".away"));
    restoreTickedInto(window, target);
    ASSERT_FALSE(HasFatalFailure());
    const QString reason =
        "Unable to continue restore operation. Reason: the transfer tool could not be started";
    EXPECT_TRUE(waitFor([&] { return interactiveSessionLog().contains(reason); }, 60))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kRestoreProgressTitle).isEmpty(); }, 30));
    EXPECT_TRUE(waitFor([&] { return traceLog().contains("sendNotificationReports: " + reason); }, 30))
        << "the run's record says why the restore could not go on";
    answerEndSheet("Restore could not be completed", "Restore Failed", reason);
    ASSERT_FALSE(HasFatalFailure());
    const QString session = interactiveSessionLog();
    for (const char* claim : {"backup operation", "Restore completed"})
        EXPECT_FALSE(session.contains(claim)) << claim << "\n" << session.right(3000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + "/older 3.bin"));
    // The daemon is asked to take the restore into the account's file list, not a backup.
    EXPECT_EQ(DaemonRequestFile(requests).pendingUsers(), QStringList{"alice"});
    EXPECT_TRUE(DaemonRequestFile(requests).entryForUser("alice").opCode.isEmpty());

    ASSERT_TRUE(QFile::rename(tool + ".away", tool));
    EXPECT_TRUE(backupStarted(window)) << "the Backup button starts a run after the failed restore\n"
                                       << traceLog().right(3000).toStdString();
    EXPECT_TRUE(setStored(180)) << "the backup stores every file of the set";
    EXPECT_TRUE(waitFor(
        [&] {
            return recordUploaded({"<status>Failure</status>", "<optype>Interactive Restore</optype>"});
        },
        60))
        << "the failed restore's record goes up with the backup's\n"
        << uploadedRecords().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The storage gone for good in the middle of a restore, the application's run waits shortened as
// far as the test can: the engines retry until their retries are used up, then the restore ends as
// a restore that could not connect, with its text, its record an "Interactive Restore", the
// daemon asked for the restore's update, a sheet, and no job left: the Backup button starts a run.
TEST_F(ApplicationRunsOnX, ARestoreWhoseConnectionNeverComesBackEndsOnceItsRetriesAreUsedUp) {
    addLargeFiles(
        [&](int index) { return world.stored("alice_c", QString("Archive/large %1.bin").arg(index)); });
    const QString target = home + "/Restored here";
    ASSERT_TRUE(QDir().mkpath(target));
    // Sixteen retries of 10 s and 120 s waits: a hundredth of them here.
    qputenv(QtRunTimer::kScaleVariable, "0.01");
    const auto unsetScale = qScopeGuard([] { qunsetenv(QtRunTimer::kScaleVariable); });
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    tick(window, "Archive");
    ASSERT_FALSE(HasFatalFailure());
    const QString requests = TSLocalizedString("BGFilePath");
    QFile::remove(requests);
    // The storage stops answering the restore's transfers, and once they are retried it is gone.
    QVariantMap account =
        PropertyList::readDictionary(world.storage() + "/accounts.plist").value("alice_c").toMap();
    account.insert("fault", "rsync: failed to connect to 127.0.0.1: Connection refused (111)");
    world.putAccount("alice_c", account);
    restoreTickedInto(window, target);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return interactiveSessionLog().contains("Retrying..."); }, 60))
        << "the restore's transfers are retried\n"
        << traceLog().right(3000).toStdString();
    ASSERT_EQ(StandinWorld::runScript({"--stop", world.storage()}).exitCode, 0);
    // The tunnel's second failure asks first; without it the engines retry until their retries are
    // used up.
    answerSecureConnectionQuestion(true);
    ASSERT_FALSE(HasFatalFailure());

    const QString reason = "Unable to continue  restore operation. Reason: Connection Failed. Unable to "
                           "connect to the server. Try later";
    EXPECT_TRUE(waitFor([&] { return interactiveSessionLog().contains(reason + '.'); }, 120))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 30))
        << "no transfer tool is left";
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kRestoreProgressTitle).isEmpty(); }, 30));
    EXPECT_TRUE(waitFor([&] { return traceLog().contains("sendNotificationReports: " + reason); }, 30))
        << "the run's record says the restore could not connect";
    ASSERT_TRUE(sheetShown("Restore could not be completed")) << traceLog().right(3000).toStdString();
    grab().save(shots + "/restore-connection-failed.png");
    answerEndSheet("Restore could not be completed", "Restore Failed", "Connection Failed");
    ASSERT_FALSE(HasFatalFailure());
    const QString session = interactiveSessionLog();
    for (const char* claim : {"backup operation", "Restore completed"})
        EXPECT_FALSE(session.contains(claim)) << claim << "\n" << session.right(3000).toStdString();
    EXPECT_TRUE(session.contains("Number of files not transferred: ")) << session.right(3000).toStdString();
    EXPECT_EQ(DaemonRequestFile(requests).pendingUsers(), QStringList{"alice"});
    EXPECT_TRUE(DaemonRequestFile(requests).entryForUser("alice").opCode.isEmpty())
        << "the daemon is asked for a restore's update, not a backup's";
    EXPECT_TRUE(waitFor(
        [&] {
            return localRecordKept(
                {"<status>Failure</status>", "Connection Failed", "<optype>Interactive Restore</optype>"});
        },
        30))
        << "the restore's record is kept for the account's log folder";

    EXPECT_TRUE(backupStarted(window)) << "the Backup button starts a run after the failed restore\n"
                                       << traceLog().right(3000).toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The storage stops answering a backup with SSL on: at the second failure through the tunnel the
// run asks in a sheet whether it may go on without SSL, and nothing is stored before the answer.
// "Keep SSL" (the default) ends the run as a connection failure with SSL still on; "Continue
// Without SSL" switches it off for this and the next backups, and the run goes on to its end.
class ApplicationSslOutage : public ApplicationRunsOnX, public ::testing::WithParamInterface<bool> {};

TEST_P(ApplicationSslOutage, TheRunAsksInASheetBeforeItGoesOnWithoutSsl) {
    const bool leave = GetParam();
    const QString preferences = TSLocalizedString("DeamonPreferencePath");
    ASSERT_TRUE(PrivateFolder::ensureParentOf(preferences));
    ASSERT_TRUE(PropertyList::write(preferences, QVariantMap{{"SKeyL", true}}));
    // The retries' waits of 10 s: a hundredth of them here.
    qputenv(QtRunTimer::kScaleVariable, "0.01");
    const auto unsetScale = qScopeGuard([] { qunsetenv(QtRunTimer::kScaleVariable); });
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    // Each engine's start and its first retry fail through the tunnel.
    QVariantMap account =
        PropertyList::readDictionary(world.storage() + "/accounts.plist").value("alice_c").toMap();
    account.insert("fault", "rsync: failed to connect to 127.0.0.1: Connection refused (111)");
    account.insert("faultCount", 4);
    world.putAccount("alice_c", account);
    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();

    ASSERT_TRUE(sheetShown("Secure connection failed")) << traceLog().right(3000).toStdString();
    EXPECT_TRUE(PropertyList::readDictionary(preferences).value("SKeyL").toBool()) << "nothing stored yet";
    answerSecureConnectionQuestion(leave);
    ASSERT_FALSE(HasFatalFailure());

    if (leave) {
        EXPECT_TRUE(setStored(180)) << interactiveSessionLog().right(3000).toStdString();
        EXPECT_TRUE(waitFor([&] { return visibleWindow(kBackupProgressTitle).isEmpty(); }, 60));
        EXPECT_FALSE(PropertyList::readDictionary(preferences).value("SKeyL").toBool());
        EXPECT_EQ(interactiveSessionLog().count("has been switched off for this and the next backups"), 1)
            << interactiveSessionLog().right(3000).toStdString();
    } else {
        const QString reason = "Unable to continue backup operation. Reason: Connection Failed. The secure "
                               "(SSL) connection to the server failed, and the files are not sent without "
                               "it. SSL stays on; try later.";
        EXPECT_TRUE(waitFor([&] { return interactiveSessionLog().contains(reason); }, 60))
            << interactiveSessionLog().right(3000).toStdString();
        EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 30))
            << "no transfer tool is left";
        answerEndSheet("Backup could not be completed", "Backup Failed", "SSL stays on");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(PropertyList::readDictionary(preferences).value("SKeyL").toBool()) << "SSL stays on";
        EXPECT_FALSE(interactiveSessionLog().contains("Switching to alternate connection"));
    }

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, ApplicationSslOutage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ContinueWithoutSsl" : "KeepSsl");
                         });

// The File menu's Disconnect while a backup runs, and Yes to the question whether to stop it: the
// run's tools end, the daemon is asked to take what the run sent into the account's file list
// ("dscn"), the session log says the run was cancelled, and the login window comes back with no
// cancel notice of a session that is over.
TEST_F(ApplicationRunsOnX, DisconnectDuringABackupStopsItAndAsksTheDaemonToTakeWhatItSent) {
    addLargeFiles([&](int index) { return home + QString("/Documents/large %1.bin").arg(index); });
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    ASSERT_TRUE(waitFor([&] { return !transferToolsUnder(application.pid()).isEmpty(); }, 60))
        << "the backup's tools run\n"
        << traceLog().right(3000).toStdString();
    // What the login asked of the daemon has been taken, as the daemon would.
    const QString requests = TSLocalizedString("BGFilePath");
    QFile::remove(requests);

    std::optional<QPoint> file;
    ASSERT_TRUE(
        waitFor([&] { return (file = placeOf(shots + "/main-window.txt", "menu:File")).has_value(); }, 30));
    clickAt(window, *file);
    std::optional<QPoint> disconnect;
    ASSERT_TRUE(waitFor(
        [&] { return (disconnect = placeOf(shots + "/menu File.txt", "onDisconnect:")).has_value(); }, 30));
    QString menu;
    ASSERT_TRUE(waitFor([&] { return !(menu = visibleWindow("^File$")).isEmpty(); }, 30))
        << "the File menu opens";
    xdotool({"mousemove", "--window", menu, QString::number(disconnect->x()),
             QString::number(disconnect->y()), "click", "1"});
    QString question;
    ASSERT_TRUE(waitFor([&] { return !(question = visibleWindow("^Norvane for Linux$")).isEmpty(); }, 30))
        << "the Disconnect asks whether to stop the backup";
    grab().save(shots + "/disconnect-question.png");
    xdotool({"windowfocus", "--sync", question});
    xdotool({"key", "--window", question, "Return"});

    EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 30))
        << "no transfer tool is left";
    EXPECT_TRUE(waitFor([] { return !visibleWindow("^Norvane v").isEmpty(); }, 60))
        << "the login window comes back";
    EXPECT_TRUE(
        waitFor([&] { return DaemonRequestFile(requests).pendingUsers() == QStringList{"alice"}; }, 30))
        << traceLog().right(6000).toStdString();
    EXPECT_EQ(DaemonRequestFile(requests).entryForUser("alice").opCode, "dscn");
    EXPECT_TRUE(interactiveSessionLog().contains("Backup operation canceled by user"))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_TRUE(visibleWindow("Backup canceled!").isEmpty());
    grab().save(shots + "/after-disconnect.png");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// A volume holding a Time Machine folder as the backup set, and the toolbar's Backup button: the
// folder's extended attributes, which the transfer tool does not carry, go to the account as the
// attribute list beside the folder once the run has stored the files.
TEST_F(ApplicationRunsOnX, TheBackupButtonTakesATimeMachineFoldersAttributesToTheAccount) {
    const QString volume = HostPaths::mapMacPath("/Volumes") + "/TMDisk";
    const QString timeMachine = volume + "/Backups.backupdb";
    const QString notes = timeMachine + "/Studio/2024-05-01-101010/Macintosh HD/notes.txt";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(notes).path()));
    writeText(notes, "notes");
    const QByteArray probe = QFile::encodeName(timeMachine);
    if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
    ::removexattr(probe.constData(), "user.probe");
    const QVariantMap machine{{"user.machine", QByteArray("studio")}};
    ASSERT_TRUE(NVXattrWrapper::setAllXattributes(machine, timeMachine + "/Studio", false));
    ASSERT_TRUE(BackupSetFile(setFile).write({volume}));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());

    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    const QString storedList = world.stored("alice_c", (timeMachine + "/.__Studio.idxlist").mid(1));
    // The list is written in place: it is whole once it names the folder's attributes.
    EXPECT_TRUE(waitFor(
        [&] { return PropertyList::readDictionary(storedList).value("Studio").toMap() == machine; }, 120))
        << "the attribute list is uploaded beside the Time Machine folder\n"
        << fileContents(storedList).toStdString() << traceLog().right(3000).toStdString();
    EXPECT_EQ(fileContents(world.stored("alice_c", notes.mid(1))), "notes");
    EXPECT_TRUE(waitFor([&] { return visibleWindow(kBackupProgressTitle).isEmpty(); }, 60));
    grab().save(shots + "/after-time-machine-backup.png");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// While a backup runs the preferences stay closed: what they change is what the run reads. The
// keyboard's Preferences during the run opens nothing; once the run was cancelled it opens them.
TEST_F(ApplicationRunsOnX, ThePreferencesStayClosedWhileABackupRuns) {
    addLargeFiles([&](int index) { return home + QString("/Documents/large %1.bin").arg(index); });
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    ASSERT_TRUE(waitFor([&] { return !transferToolsUnder(application.pid()).isEmpty(); }, 60))
        << "the backup's tools run";
    const auto pressPreferences = [&] {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "--clearmodifiers", "--window", window, "ctrl+comma"});
    };
    const QString refused = QStringLiteral("The preferences stay closed while a job is in progress");
    ASSERT_TRUE(waitFor(
        [&] {
            pressPreferences();
            return waitFor([&] { return traceLog().contains(refused); }, 5);
        },
        60))
        << traceLog().right(3000).toStdString();
    EXPECT_TRUE(visibleWindow("^General$").isEmpty());
    grab().save(shots + "/preferences-refused-during-backup.png");

    cancelFromProgressWindow(kBackupProgressTitle);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(sheetShown("Backup canceled!"));
    std::optional<QPoint> ok;
    ASSERT_TRUE(
        waitFor([&] { return (ok = placeOf(shots + "/sheet Backup canceled.txt", "OK")).has_value(); }, 30));
    // The shot is written before the display maps the sheet: the sheet is clicked once it is on
    // the screen, and a click that came before it took input is given again, as a user clicks
    // again.
    const QString sheet = awaitVisibleWindow("Backup canceled!", 30);
    ASSERT_FALSE(sheet.isEmpty()) << "the sheet is on the screen";
    ASSERT_TRUE(waitFor(
        [&] {
            if (visibleWindow("Backup canceled!").isEmpty())
                return true;
            clickAt(sheet, *ok);
            return waitFor([&] { return visibleWindow("Backup canceled!").isEmpty(); }, 5);
        },
        60));
    EXPECT_TRUE(waitFor(
        [&] {
            pressPreferences();
            return waitFor([&] { return !visibleWindow("^General$").isEmpty(); }, 5);
        },
        60))
        << "the preferences open once the run ended\n"
        << traceLog().right(3000).toStdString();
    grab().save(shots + "/preferences-after-backup.png");
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The folder chosen for a restore moved away, and a link to another folder put in its place, while
// the files go in: the restore stops, its session log and its record say it could not go on and
// why, a sheet tells the user, nothing is written through the link, and the Backup button runs.
// The restore's tools are held before their first step in the folder; meanwhile the folder is
// moved away and a link to another put in its place while the application is stopped, so that
// its watch cannot tell before the tools go on, as on a loaded machine. The tools write into the
// folder the user chose, never through the link; once the application goes on, the watch stops
// the restore.
TEST_F(ApplicationRunsOnX, ARestoreWhoseFolderIsReplacedByALinkStopsAndWritesNothingThroughIt) {
    addLargeFiles(
        [&](int index) { return world.stored("alice_c", QString("Archive/large %1.bin").arg(index)); });
    const QString target = home + "/Restored here";
    const QString elsewhere = home + "/Elsewhere";
    for (const QString& folder : {target, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString hold = world.path("download hold");
    writeText(hold, {});
    QVariantMap account =
        PropertyList::readDictionary(world.storage() + "/accounts.plist").value("alice_c").toMap();
    account.insert("downloadHold", hold);
    world.putAccount("alice_c", account);
    const auto holdsEntries = [](const QString& folder) {
        return !QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    };
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow();
    ASSERT_FALSE(window.isEmpty());
    tick(window, "Archive");
    ASSERT_FALSE(HasFatalFailure());
    restoreTickedInto(window, target);
    ASSERT_FALSE(HasFatalFailure());
    // The folder's listing runs the tool too: the restore's own tools are those given a list.
    const auto downloading = [&] {
        for (const qint64 pid : transferToolsUnder(application.pid()))
            if (fileContents(QString("/proc/%1/cmdline").arg(pid)).contains("--files-from="))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(downloading, 60)) << "the restore's tools start\n"
                                          << traceLog().right(3000).toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGSTOP), 0);
    auto resume = qScopeGuard([&] {
        QFile::remove(hold);
        ::kill(application.pid(), SIGCONT);
    });
    ASSERT_TRUE(QDir(home).rename("Restored here", "Restored moved"));
    ASSERT_TRUE(QFile::link(elsewhere, target));
    ASSERT_TRUE(QFile::remove(hold));
    ASSERT_TRUE(
        waitFor([&] { return holdsEntries(home + "/Restored moved") || holdsEntries(elsewhere); }, 60))
        << "the tools go on once let go";
    EXPECT_FALSE(holdsEntries(elsewhere)) << "nothing went through the link";
    ASSERT_EQ(::kill(application.pid(), SIGCONT), 0);
    resume.dismiss();

    const QString reason = "Unable to continue restore operation. Reason: the folder " + target +
                           " chosen for the restore was moved, removed or replaced by another.";
    EXPECT_TRUE(waitFor([&] { return interactiveSessionLog().contains(reason); }, 60))
        << interactiveSessionLog().right(3000).toStdString();
    EXPECT_TRUE(waitFor([&] { return transferToolsUnder(application.pid()).isEmpty(); }, 30))
        << "no transfer tool is left";
    answerEndSheet("Restore could not be completed", "Restore Failed", reason);
    ASSERT_FALSE(HasFatalFailure());
    const QString session = interactiveSessionLog();
    EXPECT_TRUE(session.contains("Restore could not be completed")) << session.right(3000).toStdString();
    EXPECT_FALSE(session.contains("Restore completed"));
    EXPECT_FALSE(holdsEntries(elsewhere)) << "nothing went through the link";

    EXPECT_TRUE(backupStarted(window)) << traceLog().right(3000).toStdString();
    EXPECT_TRUE(setStored(180))
        << "the Backup button's run stores every file of the set after the stopped restore";
    EXPECT_TRUE(waitFor(
        [&] {
            return recordUploaded({"<status>Failure</status>", "<optype>Interactive Restore</optype>",
                                   "moved, removed or replaced"});
        },
        60))
        << uploadedRecords().toStdString();
    EXPECT_FALSE(holdsEntries(elsewhere));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
