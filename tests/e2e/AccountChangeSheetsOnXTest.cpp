// The built application logged in to an Orka account of the stand-ins on an X display of the
// test's own: the remote outline's menu asks before a delete and opens the rename sheet with the
// item's name, and declining either changes nothing on the account. The sheets' shots stay under
// the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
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
            return !(window = xdotool({"search", "--onlyvisible", "--name", "bob : Norvane for Mac"}))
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

} // namespace
