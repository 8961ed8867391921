// The built application logged in to an Orka account of the stand-ins on an X display of the
// test's own: the remote outline's menu asks before a delete and opens the rename sheet with the
// item's name, and declining either changes nothing on the account; the busy sheets of a slow
// listing and of a slow delete have a Cancel that stops our own tool at once. The sheets' shots
// stay under the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

class AccountChangeSheetsOnX : public ApplicationOnXFixture {
protected:
    AccountChangeSheetsOnX()
        : ApplicationOnXFixture({.kind = RememberedAccount::Kind::Orka, .user = "bob"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/account-change-sheets") {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeText(world.stored("bob", "Pictures/a.txt"), "a");
        writeText(world.stored("bob", "Documents/b.txt"), "b");
    }

    // The outline's menu on the row, walked down to the enabled item of that rank and chosen.
    void choose(const QString& window, const QPoint& row, int rank) {
        const QStringList at{"mousemove", "--window", window, QString::number(row.x()),
                             QString::number(row.y())};
        xdotool(at + QStringList{"click", "1"});
        xdotool(at + QStringList{"click", "3", "sleep", "0.5"});
        QStringList keys{"key", "--delay", "100"};
        for (int step = 0; step < rank; ++step)
            keys << "Down";
        xdotool(keys << "Return");
    }

    // The sheet's listing once it was saved: its texts, fields and buttons by name.
    QStringList shown(const QString& name) const {
        QStringList names;
        QFile file(shots + "/" + name + ".txt");
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
                names << line.section('\t', 0, 0);
        return names;
    }

    // The busy sheet with the title up, its Cancel pressed: true once the sheet has gone.
    bool cancelBusySheet(const QString& title) {
        QString sheet;
        if (!waitFor([&] { return !(sheet = visibleWindow(title)).isEmpty(); }, 60) ||
            !waitFor([&] { return shotLines(shots + "/busy-sheet.txt").join('\n').contains(title); }, 30))
            return false;
        const std::optional<QPoint> cancel = placeOf(shots + "/busy-sheet.txt", "Cancel");
        if (!cancel)
            return false;
        clickAt(sheet, *cancel);
        return waitFor([&] { return visibleWindow(title).isEmpty(); }, 10);
    }

    // The account answers its tool's listings or changes the items only after the delays.
    void slowAccount(int answerDelayMs, int deleteDelayMs) {
        QVariantMap account = world.orkaAccount("pw");
        account.insert("answerDelayMs", answerDelayMs);
        account.insert("deleteDelayMs", deleteDelayMs);
        world.putAccount("bob", account);
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }
};

TEST_F(AccountChangeSheetsOnX, TheDeleteConfirmationAndTheRenameSheetShowTheirTexts) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            return !(window = xdotool({"search", "--onlyvisible", "--name", "bob : Norvane for Linux"}))
                        .isEmpty();
        },
        60))
        << trace().toStdString();
    window = window.section('\n', 0, 0);
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    xdotool({"windowfocus", "--sync", window});

    // The Orka menu's enabled items of a folder: folder size, rename, share, search, refresh,
    // delete, view trash.
    choose(window, *pictures, 6);
    const QString question = "text:Selected file/folder will be deleted permanently from your account. Would "
                             "you like to continue?";
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains(question); }, 30))
        << shown("sheet Delete").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(shown("sheet Delete").contains("Yes"));
    EXPECT_GT(QImage(shots + "/sheet Delete.png").width(), 100);
    const std::optional<QPoint> no = placeOf(shots + "/sheet Delete.txt", "No");
    ASSERT_TRUE(no.has_value());
    const QString sheet = xdotool({"search", "--onlyvisible", "--name", "Deleting"}).section('\n', 0, 0);
    ASSERT_FALSE(sheet.isEmpty());
    xdotool(
        {"mousemove", "--window", sheet, QString::number(no->x()), QString::number(no->y()), "click", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "Deleting"}).isEmpty();
        },
        30));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt"))) << "declined: nothing is deleted";

    choose(window, *pictures, 2);
    ASSERT_TRUE(waitFor([&] { return shown("rename-sheet").contains("field:Pictures"); }, 30))
        << shown("rename-sheet").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(shown("rename-sheet").contains("text:Enter a new name:"));
    EXPECT_TRUE(shown("rename-sheet").contains("Rename"));
    EXPECT_GT(QImage(shots + "/rename-sheet.png").width(), 100);
    const std::optional<QPoint> cancel = placeOf(shots + "/rename-sheet.txt", "Cancel");
    ASSERT_TRUE(cancel.has_value());
    const QString renameSheet =
        xdotool({"search", "--onlyvisible", "--name", "^Rename$"}).section('\n', 0, 0);
    ASSERT_FALSE(renameSheet.isEmpty());
    xdotool({"mousemove", "--window", renameSheet, QString::number(cancel->x()), QString::number(cancel->y()),
             "click", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Rename$"}).isEmpty();
        },
        30));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt"))) << "cancelled: nothing is renamed";
    const QList<QStringList> runs = world.toolRuns();
    EXPECT_TRUE(std::none_of(runs.cbegin(), runs.cend(),
                             [](const QStringList& arguments) { return arguments.contains("--rename"); }));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// A slow listing and a slow delete: Cancel on their busy sheets takes the sheet away at once,
// stops the tool the application ran and leaves the account as it was; the delete's end says that
// nothing was deleted.
TEST_F(AccountChangeSheetsOnX, CancelOnTheBusySheetsStopsTheListingAndTheDelete) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));

    slowAccount(600000, 0);
    // The menu's refresh of the folder lists it again.
    choose(window, *pictures, 5);
    ASSERT_TRUE(cancelBusySheet("Loading files..."))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_GT(QImage(shots + "/busy-sheet.png").width(), 50);
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the listing's tool was stopped";

    slowAccount(0, 600000);
    choose(window, *pictures, 6);
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains("Yes"); }, 30)) << trace().toStdString();
    const std::optional<QPoint> yes = placeOf(shots + "/sheet Delete.txt", "Yes");
    ASSERT_TRUE(yes.has_value());
    const QString question = visibleWindow("^Deleting$");
    ASSERT_FALSE(question.isEmpty());
    clickAt(question, *yes);
    ASSERT_TRUE(cancelBusySheet("Deleting..."))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the delete's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    // The notice's two lines, drawn as one in the shot's listing.
    ASSERT_TRUE(waitFor(
        [&] {
            return shown("sheet Account Change Error")
                .contains("text:Delete operation canceled. Number of files deleted: 0");
        },
        30))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
