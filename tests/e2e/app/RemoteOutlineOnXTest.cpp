// The built application logged in to the account service's stand-in on an X display of the
// test's own: its remote outline lists the account's top folder with the snapshot folder first
// and the computer's folder with its picture, expands a folder on a double click, and a click on
// one file's check box leaves the folder's box mixed; the snapshot folder dragged onto the home
// folder restores what it held. The window's shot stays under the build folder for a person to
// look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PointerDrag.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>

namespace {

// One visible row of the outline as the application describes its shot.
struct Row {
    int depth = 0;
    Qt::CheckState state = Qt::Unchecked;
    QPoint box;
    QPoint picture;
    QPoint name;
    QString text;
};

QList<Row> rowsOf(const QString& path) {
    QFile file(path);
    QList<Row> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() != 9)
            continue;
        rows << Row{fields.at(0).toInt(),
                    Qt::CheckState(fields.at(1).toInt()),
                    {fields.at(2).toInt(), fields.at(3).toInt()},
                    {fields.at(4).toInt(), fields.at(5).toInt()},
                    {fields.at(6).toInt(), fields.at(7).toInt()},
                    fields.at(8)};
    }
    return rows;
}

std::optional<Row> rowNamed(const QList<Row>& rows, const QString& text) {
    for (const Row& row : rows)
        if (row.text == text)
            return row;
    return std::nullopt;
}

// The share of the pixels around the point that differ from those around the other point.
int differingPixels(const QImage& image, const QPoint& a, const QPoint& b, int radius) {
    int differing = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            differing += image.pixel(a + QPoint(dx, dy)) != image.pixel(b + QPoint(dx, dy));
    return differing;
}

// The account's storage has a name of its own, which its snapshots' folders carry.
class RemoteOutlineOnX : public ApplicationOnXFixture {
protected:
    RemoteOutlineOnX()
        : ApplicationOnXFixture({.user = "ann", .extra = {{"snapshotsEnabled", true}}, .storage = "store7"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/remote-outline-on-x") {}
};

TEST_F(RemoteOutlineOnX, TheAccountsTreeShowsSnapshotsComputersAndAMixedFolder) {
    writeText(world.stored("store7", "Documents/a.txt"), "a");
    writeText(world.stored("store7", "Documents/b.txt"), "b");
    writeText(world.stored("store7", "OFFICE_MAC/x.txt"), "x");
    writeText(world.stored("store7", "Pictures/p.png"), "p");
    ASSERT_TRUE(world.takeSnapshot("store7", 3));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    UserDefaults(UserDefaults::path()).setObject(true, UserDefaults::kShowSnapshots);

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            return !(window = xdotool({"search", "--onlyvisible", "--name", "ann : Norvane for Linux"}))
                        .isEmpty();
        },
        60));
    window = window.section('\n', 0, 0);
    const QString text = shots + "/remote-outline.txt";
    QList<Row> rows;
    // The outline fills in as the listing arrives, so the whole top level is waited for.
    const QStringList expectedTop{"BackUp_nightly.3_store7", "OFFICE_MAC", "Documents", "Pictures"};
    QStringList top;
    EXPECT_TRUE(waitFor(
        [&] {
            top.clear();
            for (const Row& row : rows = rowsOf(text))
                top << row.text;
            return top == expectedTop;
        },
        60))
        << top.join(", ").toStdString();
    ASSERT_TRUE(rowNamed(rows, "Documents").has_value());

    const Row documents = *rowNamed(rows, "Documents");
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, QString::number(documents.name.x()),
             QString::number(documents.name.y()), "click", "1"});
    xdotool({"key", "--window", window, "Right"});
    ASSERT_TRUE(waitFor([&] { return rowNamed(rows = rowsOf(text), "a.txt").has_value(); }, 60))
        << "the chosen folder is expanded and listed\n"
        << tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
               .right(3000)
               .toStdString();
    const Row first = *rowNamed(rows, "a.txt");
    EXPECT_EQ(first.depth, 1);
    xdotool({"mousemove", "--window", window, QString::number(first.box.x()), QString::number(first.box.y()),
             "click", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            rows = rowsOf(text);
            const std::optional<Row> folder = rowNamed(rows, "Documents");
            return folder && folder->state == Qt::PartiallyChecked;
        },
        60))
        << "one file of two checked leaves its folder mixed";
    EXPECT_EQ(rowNamed(rows, "a.txt")->state, Qt::Checked);
    EXPECT_EQ(rowNamed(rows, "b.txt")->state, Qt::Unchecked);

    const QImage shot(shots + "/remote-outline.png");
    ASSERT_GT(shot.width(), 100);
    const Row mixed = *rowNamed(rows, "Documents");
    const Row checked = *rowNamed(rows, "a.txt");
    const Row unchecked = *rowNamed(rows, "b.txt");
    const Row computer = *rowNamed(rows, "OFFICE_MAC");
    const Row folder = *rowNamed(rows, "Pictures");
    EXPECT_GT(differingPixels(shot, mixed.box, unchecked.box, 3), 3) << "the mixed box is drawn apart";
    EXPECT_GT(differingPixels(shot, checked.box, unchecked.box, 3), 3) << "the checked box is drawn apart";
    EXPECT_GT(differingPixels(shot, mixed.box, checked.box, 3), 3) << "mixed is not checked";
    EXPECT_GT(differingPixels(shot, computer.picture, folder.picture, 5), 10)
        << "the computer's folder has the computer picture";

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Quitting from the keyboard with snapshots shown tells the server to switch them off before the
// program ends, and the setting is off for the next start.
TEST_F(RemoteOutlineOnX, QuittingWithSnapshotsShownSwitchesThemOffAtTheServer) {
    writeText(world.stored("store7", "Documents/a.txt"), "a");
    ASSERT_TRUE(world.takeSnapshot("store7", 3));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    UserDefaults(UserDefaults::path()).setObject(true, UserDefaults::kShowSnapshots);
    const auto snapshotsOn = [this] {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist")
            .value("store7")
            .toMap()
            .value("snapshotsEnabled")
            .toBool();
    };
    ASSERT_TRUE(snapshotsOn());

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            return !(window = xdotool({"search", "--onlyvisible", "--name", "ann : Norvane for Linux"}))
                        .isEmpty();
        },
        60));
    window = window.section('\n', 0, 0);
    ASSERT_TRUE(waitFor(
        [&] {
            return rowNamed(rowsOf(shots + "/remote-outline.txt"), "BackUp_nightly.3_store7").has_value();
        },
        60));
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(waitFor([&] { return !application.isRunning(); }, 60))
        << tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
               .right(3000)
               .toStdString();
    const std::optional<int> status = application.waitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(snapshotsOn()) << "the server was told";
    EXPECT_FALSE(UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool());
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                    .contains("disabled 'Snapshots'"));
}

// A snapshot's folder dragged from the account's tree onto the home folder's place restores what
// the snapshot holds, as it held it: the snapshot's folder is listed for its children first.
TEST_F(RemoteOutlineOnX, ASnapshotDraggedOntoTheHomeFolderRestoresWhatItHeld) {
    writeText(world.stored("store7", "Documents/a.txt"), "as the snapshot took it");
    ASSERT_TRUE(world.takeSnapshot("store7", 3));
    writeText(world.stored("store7", "Documents/a.txt"), "changed since");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    UserDefaults(UserDefaults::path()).setObject(true, UserDefaults::kShowSnapshots);
    const QString home = HostPaths::homeFolder();

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("ann : Norvane for Linux")).isEmpty(); }, 60));
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    std::optional<Row> snapshot;
    ASSERT_TRUE(waitFor(
        [&] {
            return (snapshot = rowNamed(rowsOf(shots + "/remote-outline.txt"), "BackUp_nightly.3_store7"))
                .has_value();
        },
        60));
    std::optional<QPoint> homePlace;
    ASSERT_TRUE(waitFor(
        [&] {
            return (homePlace = placeOf(shots + "/main-window.txt",
                                        "DefaultBackupSetView/" + QFileInfo(home).fileName()))
                .has_value();
        },
        60));
    xdotool({"windowfocus", "--sync", window});
    dragBetween(window, snapshot->name, *homePlace);
    QString restored;
    EXPECT_TRUE(waitFor(
        [&] {
            return (restored = tessaryExtension::loadStringFromFile(home + "/Documents/a.txt")) ==
                   "as the snapshot took it";
        },
        120))
        << restored.toStdString() << "\n"
        << tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
               .right(3000)
               .toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + "/BackUp_nightly.3_store7")) << "the snapshot's folder is not made";

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
