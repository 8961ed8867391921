// The built application on an X display of the test's own, driven by clicks: the first login's
// notice and its schedule choice. The shots stay under the build folder for a person to look at.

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

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// Starts the built application as a child process and judges it by the files that appear in the
// shots folder: a listing of the notice's controls and pictures of the windows. The test waits for
// that listing, checks the buttons it names, clicks one at its listed place through xdotool and
// waits for the picture of the sheet that opens. The order matters, since answerNotice takes the
// click's place from the listing.
class FirstLoginOnX : public ApplicationOnXFixture {
protected:
    FirstLoginOnX()
        : ApplicationOnXFixture({.kind = RememberedAccount::Kind::Classic, .user = "carol"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/first-login") {}

    // Takes the text before the first tab of each line. A listing that can't be opened gives an
    // empty list, so the caller's contains checks fail by name.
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

    // A click that came before the notice was placed is given again.
    bool answerNotice(const QString& choice) const {
        const std::optional<QPoint> place = placeOf(shots + "/first-login-notice.txt", choice);
        const QString title = "^" + TSLocalizedString("ApplicationName") + "$";
        // Without a listed place the answer is false at once. Otherwise the notice counts as
        // answered when no visible window bears exactly this title, so a caller must first know
        // that it was shown.
        return place && waitFor(
                            [&] {
                                const QString notice =
                                    xdotool({"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
                                if (notice.isEmpty())
                                    return true;
                                // The coordinates count from the window's own corner, as --window
                                // asks. The sleep gives the application a second to close the
                                // notice before the next search.
                                xdotool({"mousemove", "--window", notice, QString::number(place->x()),
                                         QString::number(place->y()), "click", "1", "sleep", "1"});
                                return false;
                            },
                            30);
    }
};

TEST_F(FirstLoginOnX, TheNoticesScheduleChoiceOpensTheScheduleForEditing) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/first-login-notice.txt"); }, 60))
        << trace().toStdString();
    for (const char* button : {"automaticScheduleEdit:", "automaticBackupEdit:", "automaticMessageClose:"})
        EXPECT_TRUE(shown("first-login-notice").contains(button)) << button;
    EXPECT_GT(QImage(shots + "/first-login-notice.png").width(), 100);
    ASSERT_TRUE(answerNotice("automaticScheduleEdit:"));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/schedule-edit-sheet.png"); }, 30))
        << trace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
