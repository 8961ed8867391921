// The built application logged in to a classic account of ten thousand files, whose storage goes
// by another name, with the daemon beside it and a window manager as a desktop has: every file is
// found by the panel's search, ticked with Select all and deleted, while the service answers each
// request of 25 paths a second late. The busy sheet's Cancel, clicked midway, takes the sheet away
// at once; no request goes to the service after the one in flight; the notice counts exactly the
// files the account no longer holds; the file-list database keeps exactly the ones it holds; and
// the next search from the panel shows them. The shots stay under the build folder.

#include "AccountChangeSheets.h"
#include "ApplicationOnXFixture.h"
#include "DaemonRequestFile.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "LocalFileList.h"
#include "SearchPanelListing.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

namespace {

constexpr int kFiles = 10000;
const QString kCanceled = QStringLiteral("Delete operation canceled. Number of files deleted: ");

class LongDeleteOnX : public ApplicationOnXFixture {
protected:
    LongDeleteOnX()
        : ApplicationOnXFixture({.user = "alice"}, QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/long-delete",
                                {}, QSize(1440, 900), true) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(folder()));
        for (int file = 0; file < kFiles; ++file)
            writeText(folder() + QString("/many-%1.txt").arg(file, 5, 10, QChar('0')), "m");
    }

    QString folder() const { return world.stored("alice_c", "Many"); }
    int stored() const { return int(QDir(folder()).entryList(QDir::Files).size()); }

    // The daemon has taken every request filed and the account's database holds that many files.
    bool databaseHolds(qsizetype files) const {
        const LocalFileList database(TSLocalizedString("LDBFolder").replace("%@", "alice"),
                                     world.path("scratch"), "alice");
        const std::atomic<bool> running{false};
        return DaemonRequestFile(TSLocalizedString("BGFilePath")).pendingUsers().isEmpty() &&
               database.search("many-", running).size() == files;
    }

    // The count the cancel's notice gives, once its shot shows it.
    std::optional<int> deletedCountShown() const {
        for (const QString& line : shotLines(shots + "/sheet Account Change Error.txt"))
            if (const QString text = line.section('\t', 0, 0); text.startsWith("text:" + kCanceled))
                return text.mid(5 + kCanceled.size()).toInt();
        return std::nullopt;
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }
};

TEST_F(LongDeleteOnX, CancelMidwayTellsWhatWasDeletedAndTheDatabaseAgreesWithTheAccount) {
    DaemonRun daemon(world);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString main;
    ASSERT_TRUE(waitFor([&] { return !(main = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    ASSERT_TRUE(EventWait::until([&] { return databaseHolds(kFiles); }, 300000))
        << "the daemon listed the account\n"
        << trace().toStdString();

    // Every file found and ticked at once.
    const PanelText found = searchInPanel(
        main, shots, "many-", [](const PanelText& text) { return text.found() == kFiles; },
        PanelAfterSearch::KeepOpen);
    ASSERT_EQ(found.found(), kFiles) << found.count.toStdString() << trace().toStdString();
    const std::optional<QPoint> selectAll = placeOf(shots + "/search-panel.txt", "checkbox:Select all");
    ASSERT_TRUE(selectAll.has_value()) << shotLines(shots + "/search-panel.txt").join('\n').toStdString();
    clickAt(visibleWindow("^Search$"), *selectAll);
    ASSERT_TRUE(EventWait::until(
        [&] {
            const PanelText text = panelText(shots);
            return !text.rows.isEmpty() &&
                   std::all_of(text.rows.cbegin(), text.rows.cend(),
                               [](const auto& row) { return row.state == Qt::Checked; });
        },
        60000))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString();

    // The list names what goes; once it is accepted the service answers each request late.
    ASSERT_TRUE(askToDeleteTicked(shots)) << trace().toStdString();
    setReplyDelaySeconds(world.storage(), 1);
    ASSERT_TRUE(pressDeleteListButton(shots, "OK"));
    ASSERT_TRUE(EventWait::until([&] { return stored() <= kFiles - 75; }, 120000)) << trace().toStdString();
    ASSERT_TRUE(cancelBusySheet(shots, "Deleting...", {}))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    std::optional<int> deleted;
    ASSERT_TRUE(waitFor([&] { return (deleted = deletedCountShown()).has_value(); }, 60))
        << shotLines(shots + "/sheet Account Change Error.txt").join('\n').toStdString()
        << trace().toStdString();
    const int left = stored();
    EXPECT_EQ(*deleted, kFiles - left) << "the notice counts what the account no longer holds";
    EXPECT_GT(left, 0) << "the cancel stopped the delete";
    setReplyDelaySeconds(world.storage(), 0);
    ASSERT_TRUE(closeNotice(shots, kCanceled + QString::number(*deleted)))
        << visibleWindowTitles().toStdString()
        << shotLines(shots + "/sheet Account Change Error.txt").join('\n').toStdString();
    EXPECT_TRUE(EventWait::until([&] { return databaseHolds(left); }, 120000))
        << "the database keeps what the account holds\n"
        << trace().toStdString();

    // The next action works, and shows the account as it is.
    if (!visibleWindow("^Search$").isEmpty()) {
        xdotool({"windowfocus", "--sync", visibleWindow("^Search$")});
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return visibleWindow("^Search$").isEmpty(); }, 30));
    }
    const PanelText after =
        searchInPanel(main, shots, "many-", [&](const PanelText& text) { return text.found() == left; });
    EXPECT_EQ(after.found(), left) << after.count.toStdString() << trace().toStdString();
    EXPECT_EQ(stored(), left) << "no request was sent after the cancel";
    EXPECT_TRUE(toolProcessesOf(world).isEmpty());

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
