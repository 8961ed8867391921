// The built application on an X display of the test's own, driven by clicks: the first login's
// notice and its schedule choice, the quota's Recalculate with its spinner, the multiple-computer
// area's Configure and the Upgrade button. Their shots stay under the build folder for a person to
// look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "MultipleMacState.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// The tests and the application are separate processes that meet through files and the X display.
// The application leaves each shot as a .png picture with a .txt listing beside it; a test waits
// for the file, reads from the listing what is shown and where, and sends clicks there through
// xdotool.
class MainWindowControlsOnX : public ApplicationOnXFixture {
protected:
    explicit MainWindowControlsOnX(const RememberedAccount& account, const QString& folder)
        : ApplicationOnXFixture(account, QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/" + folder) {}

    // The first tab-separated field of each line is the name. A listing that is not there yet
    // gives an empty list, so this can be polled inside waitFor.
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

    // Waits up to 60 seconds for a visible window whose title matches the regular expression. The
    // wait's own result is dropped: on a timeout the returned id is empty, which callers check.
    // When several windows match, the first is taken.
    QString windowNamed(const QString& pattern) const {
        QString window;
        waitFor(
            [&] {
                return !(window = xdotool({"search", "--onlyvisible", "--name", pattern})).isEmpty();
            },
            60);
        return window.section('\n', 0, 0);
    }

    // A click on the named button of a window, where its last shot placed it.
    bool click(const QString& pattern, const QString& shot, const QString& button) const {
        const QString window = windowNamed(pattern);
        // The place is relative to the window, as mousemove with --window expects. The listing
        // must therefore have been written before the click, and the window must still have the
        // layout it shows.
        const std::optional<QPoint> place = placeOf(shots + "/" + shot + ".txt", button);
        if (window.isEmpty() || !place)
            return false;
        xdotool({"mousemove", "--window", window, QString::number(place->x()), QString::number(place->y()),
                 "click", "1"});
        // True means only that the click was sent; callers wait for what it should bring about.
        return true;
    }

    // xdotool finds a pattern anywhere in a title, so the anchors keep a longer title that merely
    // contains the application's name from matching.
    QString noticeTitle() const { return "^" + TSLocalizedString("ApplicationName") + "$"; }

    // The first login's notice comes before anything of the main window can be used. A click
    // that came before the window was placed is given again.
    void answerFirstLoginNotice(const QString& choice) {
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/first-login-notice.txt"); }, 60))
            << trace().toStdString();
        const std::optional<QPoint> place = placeOf(shots + "/first-login-notice.txt", choice);
        ASSERT_TRUE(place.has_value());
        ASSERT_TRUE(waitFor(
            [&] {
                // windowNamed would not do here, as it waits for a window to appear, whereas here
                // the missing window is the sign of success.
                const QString notice =
                    xdotool({"search", "--onlyvisible", "--name", noticeTitle()}).section('\n', 0, 0);
                if (notice.isEmpty())
                    return true;
                // The closing sleep gives the notice a second to go away before the next poll
                // searches again, so that a click that worked is not followed by a second one.
                xdotool({"mousemove", "--window", notice, QString::number(place->x()),
                         QString::number(place->y()), "click", "1", "sleep", "1"});
                return false;
            },
            30));
    }

    // The main window takes clicks once the account's first listing is in and its busy sheet gone.
    void waitForMainWindow() {
        ASSERT_TRUE(waitFor(
            [&] {
                // Both conditions are needed: the listing's shot stays on disk once written, and a
                // missing busy sheet alone would also be true before loading began.
                return QFileInfo::exists(shots + "/remote-outline.txt") &&
                       xdotool({"search", "--onlyvisible", "--name", "^Loading files"}).isEmpty();
            },
            60))
            << trace().toStdString();
    }
};

class ClassicControlsOnX : public MainWindowControlsOnX {
protected:
    ClassicControlsOnX()
        : MainWindowControlsOnX({.kind = RememberedAccount::Kind::Classic, .user = "carol"},
                                "main-window-controls") {}
};

TEST_F(ClassicControlsOnX, TheFirstLoginNoticeOpensTheScheduleForEditing) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    // Waiting and reading in one lambda lets the list be const. On a timeout it is empty, and each
    // button below is then reported with the trace.
    const QStringList notice = [&] {
        waitFor([&] { return QFileInfo::exists(shots + "/first-login-notice.txt"); }, 60);
        return shown("first-login-notice");
    }();
    for (const char* button : {"automaticScheduleEdit:", "automaticBackupEdit:", "automaticMessageClose:"})
        EXPECT_TRUE(notice.contains(button)) << button << trace().toStdString();
    // An image that cannot be loaded has width 0, so this fails for a missing or broken picture as
    // well as for a tiny one.
    EXPECT_GT(QImage(shots + "/first-login-notice.png").width(), 100);
    answerFirstLoginNotice("automaticScheduleEdit:");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/schedule-edit-sheet.png"); }, 30))
        << trace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Switched on without a folder, the area's Configure asks for the folder's name; the area then
// names the folder the computer backs up into.
TEST_F(ClassicControlsOnX, ConfigureAsksForTheFolderAndTheAreaNamesIt) {
    // Stored before the application starts, so that it finds carol's entry with an empty folder
    // name at its first login.
    ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setUserEnteredFolderName("carol", QString()));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    answerFirstLoginNotice("automaticMessageClose:");
    waitForMainWindow();
    ASSERT_TRUE(waitFor([&] { return shown("main-window").contains("multipleMacMsgButton"); }, 60))
        << shown("main-window").join('\n').toStdString();
    ASSERT_TRUE(click("carol : ", "main-window", "multipleMacMsgButton"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/folder-name-window.png"); }, 30))
        << trace().toStdString();
    const QString folderWindow = windowNamed("^Folder name$");
    ASSERT_FALSE(folderWindow.isEmpty());
    // With --sync the command returns only once the window has the focus, so the name is not typed
    // too early.
    xdotool({"windowfocus", "--sync", folderWindow});
    xdotool({"type", "--window", folderWindow, "Studio"});
    xdotool({"key", "--window", folderWindow, "Return"});
    // The typed "Studio" comes back in capitals with "_MAC" appended.
    EXPECT_TRUE(waitFor(
        [&] { return shown("main-window multiple-computers").contains("text:'STUDIO_MAC' folder"); }, 30))
        << shown("main-window multiple-computers").join('\n').toStdString() << trace().toStdString();
    // A fresh object reads the state from its path, which shows that the application's own process
    // saved the name and did not just display it.
    EXPECT_EQ(MultipleMacState(MultipleMacState::path()).entryFor("carol").folderName, "STUDIO_MAC");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The desktop's opener is a stand-in that writes down the address it was given.
TEST_F(ClassicControlsOnX, UpgradeOpensTheAccountsUpgradePage) {
    QTemporaryDir opener;
    ASSERT_TRUE(opener.isValid());
    const QString opened = opener.filePath("opened.txt");
    QFile script(opener.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Only %1 is filled in by arg; the %s stays for the shell's printf. The line break that printf
    // adds is trimmed when the address is read.
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(opened).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(opener.path()) + ":" + path);
    TestChild application(NORVANE_APP_PROGRAM, {});
    qputenv("PATH", path);
    ASSERT_TRUE(application.started());
    answerFirstLoginNotice("automaticMessageClose:");
    waitForMainWindow();
    ASSERT_TRUE(waitFor([&] { return shown("main-window").contains("UpgradeButton"); }, 60));
    ASSERT_TRUE(click("carol : ", "main-window", "UpgradeButton"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(opened); }, 30)) << trace().toStdString();
    const QString address = tessaryExtension::loadStringFromFile(opened).trimmed();
    // The quota has to be a non-empty run of digits and dots at the very end of the address.
    EXPECT_TRUE(address.contains(
        QRegularExpression("/norvanee/jsp/NVEUpgradeApp\\.jsp\\?username=carol&quota=[0-9.]+$")))
        << address.toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

class OrkaControlsOnX : public MainWindowControlsOnX {
protected:
    OrkaControlsOnX()
        : MainWindowControlsOnX({.kind = RememberedAccount::Kind::Orka, .user = "bob"},
                                "quota-recalculation") {}
};

// The button turns off and its spinner turns while the platform's tool counts; then the figure the
// tool found is shown.
TEST_F(OrkaControlsOnX, RecalculateShowsTheSpinnerAndThenTheNewFigure) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    answerFirstLoginNotice("automaticMessageClose:");
    waitForMainWindow();
    ASSERT_TRUE(waitFor([&] { return shown("main-window").contains("RecalculateButton"); }, 60));
    // Written straight into the account's store after the main window is up, so the new figure has
    // to come from a recount.
    writeText(world.stored("bob", "Documents/big.bin"), QByteArray(3 * 1024 * 1024, 'x'));
    ASSERT_TRUE(click("bob : ", "main-window", "RecalculateButton"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/quota-recalculating.png"); }, 30))
        << trace().toStdString();
    EXPECT_FALSE(shown("quota-recalculating").isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/quota-recalculated.txt"); }, 60))
        << trace().toStdString();
    // The file alone is exactly 3 MB; the optional decimals leave room for what else the account
    // holds, so "3 MB" and "3.02 MB" both match but "13 MB" does not.
    EXPECT_FALSE(shown("quota-recalculated").filter(QRegularExpression("^text:3(\\.\\d+)? MB$")).isEmpty())
        << shown("quota-recalculated").join('\n').toStdString();

    // The application is asked to end and must do so; a value from waitForEnd shows that it did.
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
