// The built application's main window on an X display of the test's own, driven by clicks: the
// quota's Recalculate (also when the service answers it with a figure no account can have), the Upgrade
// button, the multiple-computer area's Configure and the preferences' switch of it, and the folding of the
// area for an Orka account's own folder name; on the screen of a small laptop, every control of the window
// in view and no text of it cut, for both kinds of account. The shots stay under the build folder for a
// person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "MultipleMacState.h"
#include "QuotaFile.h"
#include "ShotPlaces.h"
#include "StandinAccountStore.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

namespace {

QString shotsFolder() {
    return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/main-window-controls/" +
           QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
}

bool writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(contents) == contents.size();
}

// Whether a line of the listing has a name that matches the pattern whole.
bool lists(const QStringList& lines, const QString& pattern) {
    const QRegularExpression name(QRegularExpression::anchoredPattern(pattern));
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return name.match(line.section('\t', 0, 0)).hasMatch(); });
}

// The quota's used figure for 3 MB, rounded up to a tenth.
const QString kThreeMegabytes = QStringLiteral("text:3(\\.[0-9])? MB");

QString trace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath")).right(3000);
}

// A shown window whose whole name is the title, asked of each shown window in turn.
QString shownWindowNamed(const QString& title) {
    for (const QString& id :
         xdotool({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts))
        if (xdotool({"getwindowname", id}).trimmed() == title)
            return id;
    return {};
}

class MainWindowControlsOnX : public ApplicationOnXFixture {
protected:
    explicit MainWindowControlsOnX(const RememberedAccount& account = {.user = "alice",
                                                                       .computerFolderOff = true},
                                   const QSize& screen = QSize(1440, 900), bool windowManager = false)
        : ApplicationOnXFixture(account, shotsFolder(), {}, screen, windowManager) {}

    // The main window once it shows, with the first login's notice closed as the user closes it.
    QString mainWindow(const QString& user) const {
        QString window;
        if (!waitFor([&] { return !(window = visibleWindow("^" + user + " : ")).isEmpty(); }, 60) ||
            !closeFirstLoginNotice(shots))
            return {};
        return window;
    }

    // A button of the main window, clicked where its latest shot places it.
    bool clickButton(const QString& window, const QString& name) const {
        std::optional<QPoint> place;
        if (!waitFor([&] { return (place = placeOf(shots + "/main-window.txt", name)).has_value(); }, 60))
            return false;
        clickAt(window, *place);
        return true;
    }
};

class OrkaMainWindowControlsOnX : public MainWindowControlsOnX {
protected:
    OrkaMainWindowControlsOnX()
        : MainWindowControlsOnX(
              {.kind = RememberedAccount::Kind::Orka, .user = "olga", .computerFolderOff = true}) {}
};

// Recalculate turns the spinner while the storage is asked, and then shows what the account holds
// now: a file stored since the login counts.
TEST_F(OrkaMainWindowControlsOnX, RecalculateTurnsTheSpinnerAndThenShowsTheNewFigure) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow("olga");
    ASSERT_FALSE(window.isEmpty()) << trace().toStdString();
    const QString recalculated = shots + "/quota-recalculated.txt";
    ASSERT_TRUE(writeFile(world.stored("olga", "Projects/plan.bin"), QByteArray(3 * 1024 * 1024, 'p')));
    // A click while the login's own jobs still run starts nothing, as for the user: it is given again.
    ASSERT_TRUE(waitFor(
        [&] {
            return clickButton(window, "RecalculateButton") &&
                   waitFor([&] { return QFileInfo::exists(shots + "/quota-recalculating.png"); }, 5);
        },
        120))
        << "the spinner turns\n"
        << trace().toStdString();
    QStringList lines;
    ASSERT_TRUE(waitFor([&] { return lists(lines = shotLines(recalculated), kThreeMegabytes); }, 120))
        << lines.join('\n').toStdString() << trace().toStdString();
    EXPECT_FALSE(lists(lines, "text:Recalculating in progress.*"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Upgrade opens the account's upgrade page in the desktop's browser, for the account logged in.
TEST_F(MainWindowControlsOnX, UpgradeOpensTheAccountsUpgradePage) {
    // The desktop's opener, standing in for the browser: it writes down what it was given.
    const QString bin = world.path("bin");
    const QString opened = world.path("opened.txt");
    ASSERT_TRUE(
        writeFile(bin + "/xdg-open", QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    TestChild application(NORVANE_APP_PROGRAM, {});
    qputenv("PATH", path);
    ASSERT_TRUE(application.started());
    const QString window = mainWindow("alice");
    ASSERT_FALSE(window.isEmpty()) << trace().toStdString();

    ASSERT_TRUE(clickButton(window, "UpgradeButton"));
    QString page;
    ASSERT_TRUE(waitFor(
        [&] { return !(page = tessaryExtension::loadStringFromFile(opened).trimmed()).isEmpty(); }, 60))
        << trace().toStdString();
    const QString link = TSLocalizedString("UpgradeAccountLink");
    EXPECT_TRUE(page.startsWith(link.section("%@", 0, 0))) << page.toStdString();
    EXPECT_TRUE(page.contains("alice")) << page.toStdString();
    EXPECT_FALSE(page.contains("%@")) << page.toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The quota service answering Recalculate with a figure no account can have, used space below zero
// or a total of twenty digits: the user is told that the quota could not be had, the figures the
// window shows and the application keeps stay as they were, and the session log says why.
TEST_F(MainWindowControlsOnX, RecalculateAnsweredWithAFigureNoAccountCanHaveKeepsTheQuotaAndSaysSo) {
    const QuotaFile quota(QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", "alice")));
    const QString sessionLog = TSLocalizedString("InteractiveSessionLog");
    const QString notice = shots + "/sheet Quota Error.txt";
    struct Case {
        const char* name;
        std::function<void(StandinAccount&)> lie;
    };
    const QList<Case> cases{
        {"used space below zero", [](StandinAccount& account) { account.setQuotaUsedBytes(-5120); }},
        {"a total of twenty digits", [](StandinAccount& account) {
             account.setQuotaUsedBytes(0);
             account.setText("quotaText", "99999999999999999999");
         }}};
    StandinAccountStore accounts{StandinStorage(world.storage())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(notice);
        TestChild application(NORVANE_APP_PROGRAM, {});
        ASSERT_TRUE(application.started());
        QString window;
        ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("^alice : ")).isEmpty(); }, 60))
            << trace().toStdString();
        closeFirstLoginNotice(shots);
        ASSERT_TRUE(waitFor([&] { return quota.exists(); }, 120)) << trace().toStdString();
        const QuotaFile::Figures before = quota.read();
        ASSERT_TRUE(accounts.update("alice_c", [&](StandinAccount& account) {
            c.lie(account);
            return true;
        }));
        const qsizetype told =
            tessaryExtension::loadStringFromFile(sessionLog).count("gave no used space that can be true");
        // A click while the login's own jobs still run starts nothing, as for the user: it is given again.
        // One while the login's own recalculation runs is told in a notice of its own, and that
        // recalculation's failure goes untold while those jobs run: the notice is answered first.
        ASSERT_TRUE(waitFor(
            [&] {
                const QString otherNotice = visibleWindow("^Norvane for Linux$");
                if (!otherNotice.isEmpty()) {
                    xdotool({"windowfocus", "--sync", otherNotice});
                    xdotool({"key", "--window", otherNotice, "Return"});
                }
                return clickButton(window, "RecalculateButton") &&
                       waitFor([&] { return placeOf(notice, "OK").has_value(); }, 10);
            },
            120))
            << trace().toStdString();
        EXPECT_TRUE(
            lists(shotLines(notice), "text:Unable to retrieve the quota details\\. Try again later\\."))
            << shotLines(notice).join('\n').toStdString();
        EXPECT_EQ(quota.read(), before) << "nothing that cannot be true is kept";
        // The login's own recalculation may meet the figure too: each answer refused is told.
        EXPECT_GT(
            tessaryExtension::loadStringFromFile(sessionLog).count("gave no used space that can be true"),
            told);
        EXPECT_FALSE(lists(shotLines(shots + "/main-window.txt"), "text:.*99999.*"));
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        EXPECT_TRUE(application.waitForEnd().has_value());
    }
}

// Configure in the multiple-computer area opens the multiple-computer window; its Proceed backs the
// computer up into a folder of its own, and the area says which at once.
TEST_F(MainWindowControlsOnX, ConfigureChoosesTheComputersFolderAndTheAreaFollows) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow("alice");
    ASSERT_FALSE(window.isEmpty()) << trace().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            return lists(shotLines(shots + "/main-window.txt"),
                         "text:Multiple Computer Backup is not configured");
        },
        60));

    ASSERT_TRUE(clickButton(window, "multipleMacMsgButton"));
    QString chooser;
    ASSERT_TRUE(
        waitFor([&] { return !(chooser = visibleWindow("^Multiple Computer Backup$")).isEmpty(); }, 30))
        << trace().toStdString();
    std::optional<QPoint> proceed;
    ASSERT_TRUE(waitFor(
        [&] {
            return (proceed = placeOf(shots + "/multiple-computer-window.txt", "proceedButton")).has_value();
        },
        30));
    clickAt(chooser, *proceed);
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Multiple Computer Backup$").isEmpty(); }, 30));

    MultipleMacState::Entry entry;
    ASSERT_TRUE(waitFor(
        [&] {
            entry = MultipleMacState(MultipleMacState::path()).entryFor("alice");
            return entry.choice == MultipleMacState::Choice::On;
        },
        30))
        << trace().toStdString();
    ASSERT_FALSE(entry.folderName.isEmpty());
    QStringList lines;
    EXPECT_TRUE(waitFor(
        [&] {
            lines = shotLines(shots + "/main-window multiple-computers.txt");
            return lists(lines, "text:Your computer is configured to backup to") &&
                   lists(lines, QRegularExpression::escape("text:'" + entry.folderName + "' folder"));
        },
        30))
        << lines.join('\n').toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The multiple-computer window as Configure opens it, at its first shot.
struct ChooserWindow {
    QString window;
    QString placesFile;
    QPoint place(const QString& name) const { return placeOf(placesFile, name).value_or(QPoint()); }
};

// Proceed applies the way the user chose in the multiple-computer window: a name typed there is
// refused over the window while it cleans to nothing, and taken as this computer's folder once it
// does; a folder picked from the machines list is taken as it is named there.
class MultipleComputerChoiceOnX : public MainWindowControlsOnX {
protected:
    // Configure clicked in the main window's area, once the account's top folder was listed.
    ChooserWindow openChooser() {
        ChooserWindow chooser;
        const QString window = mainWindow("alice");
        EXPECT_FALSE(window.isEmpty()) << trace().toStdString();
        if (window.isEmpty())
            return chooser;
        EXPECT_TRUE(waitFor(
            [&] { return outlineRowOf(shots + "/remote-outline.txt", "OFFICE_MAC").has_value(); }, 60))
            << "the account's top folder is listed";
        EXPECT_TRUE(clickButton(window, "multipleMacMsgButton"));
        chooser.placesFile = shots + "/multiple-computer-window.txt";
        EXPECT_TRUE(waitFor(
            [&] {
                return !(chooser.window = visibleWindow("^Multiple Computer Backup$")).isEmpty() &&
                       placeOf(chooser.placesFile, "proceedButton").has_value();
            },
            30))
            << trace().toStdString();
        return chooser;
    }

    // The area once it names the folder, and the folder stored for the account.
    void expectFolderInUse(const QString& folder) {
        MultipleMacState::Entry entry;
        EXPECT_TRUE(waitFor(
            [&] {
                entry = MultipleMacState(MultipleMacState::path()).entryFor("alice");
                return entry.choice == MultipleMacState::Choice::On && entry.folderName == folder;
            },
            30))
            << entry.folderName.toStdString() << "\n"
            << trace().toStdString();
        QStringList lines;
        EXPECT_TRUE(waitFor(
            [&] {
                lines = shotLines(shots + "/main-window multiple-computers.txt");
                return lists(lines, QRegularExpression::escape("text:'" + folder + "' folder"));
            },
            30))
            << lines.join('\n').toStdString();
        QImage(shots + "/main-window multiple-computers.png")
            .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-multiple-computer-" + folder + "-on-x.png");
    }

    void SetUp() override {
        MainWindowControlsOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Another computer of the account backs up into a folder of its own.
        ASSERT_TRUE(writeFile(world.stored("alice_c", "OFFICE_MAC/notes.txt"), "notes"));
    }
};

TEST_F(MultipleComputerChoiceOnX, ATypedNameIsRefusedUntilItNamesAFolderAndThenTaken) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const ChooserWindow chooser = openChooser();
    ASSERT_FALSE(HasFailure());

    clickAt(chooser.window, chooser.place("chooseOtherNameRadioBtn"));
    xdotool({"type", "--delay", "20", "#$%"});
    clickAt(chooser.window, chooser.place("proceedButton"));
    QStringList refusal;
    ASSERT_TRUE(waitFor(
        [&] {
            return lists(refusal = shotLines(shots + "/multiple-computer-refusal.txt"),
                         "text:The folder name cannot contain special characters\\.");
        },
        30))
        << refusal.join('\n').toStdString() << trace().toStdString();
    QImage(shots + "/multiple-computer-refusal.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-multiple-computer-refusal-on-x.png");
    EXPECT_EQ(MultipleMacState(MultipleMacState::path()).entryFor("alice").choice,
              MultipleMacState::Choice::Off);
    const QString box = awaitVisibleWindow("^Norvane for Linux$", 30);
    ASSERT_FALSE(box.isEmpty());
    xdotool({"windowfocus", "--sync", box});
    xdotool({"key", "--delay", "100", "Return"});
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Norvane for Linux$").isEmpty(); }, 30));
    EXPECT_FALSE(visibleWindow("^Multiple Computer Backup$").isEmpty())
        << "the window stays for another name";

    clickAt(chooser.window, chooser.place("chooseOtherNameRadioBtn"));
    xdotool({"key", "--delay", "50", "ctrl+a"});
    xdotool({"type", "--delay", "20", "Home Office"});
    clickAt(chooser.window, chooser.place("proceedButton"));
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Multiple Computer Backup$").isEmpty(); }, 30));
    expectFolderInUse("HOMEOFFICE_MAC");
    EXPECT_EQ(MultipleMacState(MultipleMacState::path()).entryFor("alice").userEnteredFolderName,
              "HomeOffice");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

TEST_F(MultipleComputerChoiceOnX, AFolderPickedFromTheMachinesListIsTakenAsItIsNamed) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const ChooserWindow chooser = openChooser();
    ASSERT_FALSE(HasFailure());

    // The list takes the keyboard as its button is chosen; its first folder follows its heading.
    clickAt(chooser.window, chooser.place("machineNamesListRadioBtn"));
    xdotool({"key", "--delay", "100", "Down"});
    clickAt(chooser.window, chooser.place("proceedButton"));
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^Multiple Computer Backup$").isEmpty(); }, 30))
        << shotLines(shots + "/multiple-computer-refusal.txt").join('\n').toStdString();
    expectFolderInUse("OFFICE_MAC");

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// An Orka account backs up into a folder named after the computer from its first listing; a name
// of the user's own chosen in the preferences folds the main window's area up under its heading,
// and the user unfolds it by the heading's button and folds it again by a double click on it.
TEST_F(OrkaMainWindowControlsOnX, AFolderOfTheUsersOwnNameFoldsTheAreaUp) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow("olga");
    ASSERT_FALSE(window.isEmpty()) << trace().toStdString();
    const QString area = shots + "/main-window multiple-computers.txt";
    // The computer's own folder, as the window first shows or once the first listing took it.
    ASSERT_TRUE(waitFor(
        [&] {
            return lists(shotLines(shots + "/main-window.txt") + shotLines(area),
                         "text:Your computer is configured to backup to");
        },
        60))
        << trace().toStdString();
    QFile::remove(area);

    QString preferences;
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"windowfocus", "--sync", window});
            xdotool({"key", "--clearmodifiers", "ctrl+comma"});
            return waitFor([&] { return !(preferences = shownWindowNamed("General")).isEmpty(); }, 5);
        },
        60))
        << trace().toStdString();
    std::optional<QPoint> options;
    ASSERT_TRUE(waitFor(
        [&] { return (options = placeOf(shots + "/preferences.txt", "MultipleMacOptions")).has_value(); },
        30));
    clickAt(preferences, *options);
    QString chooser;
    const QString chooserPlaces = shots + "/preferences-multiple-computer-window.txt";
    ASSERT_TRUE(waitFor(
        [&] {
            return !(chooser = shownWindowNamed("Multiple Computer Backup")).isEmpty() &&
                   placeOf(chooserPlaces, "proceedButton").has_value();
        },
        30))
        << trace().toStdString();
    clickAt(chooser, placeOf(chooserPlaces, "chooseOtherNameRadioBtn").value_or(QPoint()));
    xdotool({"type", "--delay", "20", "Garage"});
    clickAt(chooser, placeOf(chooserPlaces, "proceedButton").value_or(QPoint()));
    ASSERT_TRUE(waitFor([&] { return shownWindowNamed("Multiple Computer Backup").isEmpty(); }, 30));
    xdotool({"windowfocus", "--sync", preferences});
    xdotool({"key", "--delay", "200", "Escape"});
    ASSERT_TRUE(waitFor([&] { return shownWindowNamed("General").isEmpty(); }, 30));

    MultipleMacState::Entry entry;
    ASSERT_TRUE(waitFor(
        [&] {
            entry = MultipleMacState(MultipleMacState::path()).entryFor("olga");
            return entry.choice == MultipleMacState::Choice::On && entry.folderName == "Garage";
        },
        30))
        << entry.folderName.toStdString() << "\n"
        << trace().toStdString();
    // Folded: the heading alone, neither the folder nor the message under it.
    QStringList lines;
    ASSERT_TRUE(waitFor([&] { return lists(lines = shotLines(area), "multipleMacHeadingButton"); }, 30))
        << trace().toStdString();
    EXPECT_FALSE(lists(lines, "text:'Garage' folder")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lists(lines, "text:Your computer is configured to backup to"));
    QImage(shots + "/main-window multiple-computers.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-multiple-computer-orka-folded-on-x.png");

    // The heading's button unfolds it again: the folder shows under the heading.
    clickAt(window, placeOf(area, "multipleMacHeadingButton").value_or(QPoint()));
    ASSERT_TRUE(waitFor([&] { return lists(lines = shotLines(area), "text:'Garage' folder"); }, 30))
        << lines.join('\n').toStdString() << "\n"
        << trace().toStdString();
    EXPECT_TRUE(lists(lines, "text:Your computer is configured to backup to"));
    QImage(shots + "/main-window multiple-computers.png")
        .save(QString(NORVANE_SCREENSHOT_DIR) + "/app-multiple-computer-orka-unfolded-on-x.png");
    // A double click on the heading, beside its button, folds it up once more.
    const QPoint heading = placeOf(area, "text:Multiple Computer Backup").value_or(QPoint());
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, QString::number(heading.x()), QString::number(heading.y()),
             "click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitFor([&] { return !lists(lines = shotLines(area), "text:'Garage' folder"); }, 30))
        << lines.join('\n').toStdString() << "\n"
        << trace().toStdString();
    EXPECT_TRUE(lists(lines, "multipleMacHeadingButton"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Multiple-computer backup turned off in the preferences: once they close, the main window's area
// says the computer has no folder of its own any more.
TEST_F(MainWindowControlsOnX, TheAreaFollowsMultipleComputerBackupTurnedOffInThePreferences) {
    ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("alice", "STUDIO_MAC"));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString window = mainWindow("alice");
    ASSERT_FALSE(window.isEmpty()) << trace().toStdString();
    // The area says it as the window first shows, or as it shows the folder read at the login.
    ASSERT_TRUE(waitFor(
        [&] {
            return lists(shotLines(shots + "/main-window.txt") +
                             shotLines(shots + "/main-window multiple-computers.txt"),
                         "text:'STUDIO_MAC' folder");
        },
        60));
    QFile::remove(shots + "/main-window multiple-computers.txt");

    QString preferences;
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"windowfocus", "--sync", window});
            xdotool({"key", "--clearmodifiers", "ctrl+comma"});
            return waitFor([&] { return !(preferences = visibleWindow("^General$")).isEmpty(); }, 5);
        },
        60));
    std::optional<QPoint> box;
    ASSERT_TRUE(waitFor(
        [&] { return (box = placeOf(shots + "/preferences.txt", "MultipleMacBackup")).has_value(); }, 30));
    clickAt(preferences, *box);
    xdotool({"key", "--delay", "200", "Escape"});
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^General$").isEmpty(); }, 30));

    QStringList lines;
    EXPECT_TRUE(waitFor(
        [&] {
            lines = shotLines(shots + "/main-window multiple-computers.txt");
            return lists(lines, "text:Multiple Computer Backup is not configured");
        },
        30))
        << lines.join('\n').toStdString() << trace().toStdString();
    EXPECT_EQ(MultipleMacState(MultipleMacState::path()).entryFor("alice").choice,
              MultipleMacState::Choice::Off);

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The screen of a small laptop, under a window manager that frames and places the window.
const QRect kSmallScreen(0, 0, 1024, 768);

// What of the window's latest shot is not in view whole on the screen, or has its text cut, one
// line each: a control off the screen is one the user cannot reach, a text wider than its field
// one the user cannot read.
QStringList faultsOnScreen(const QString& frames, const QRect& window) {
    QStringList faults;
    const auto text = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (const ShotFrame& frame : shotFrames(frames)) {
        const QRect onScreen = frame.rect.translated(window.topLeft());
        if (!frame.whole || !kSmallScreen.contains(onScreen))
            faults << frame.name + " is not in view: " + text(onScreen);
        else if (frame.needed.width() > frame.rect.width() || frame.needed.height() > frame.rect.height())
            faults << frame.name + " is cut: " + text(frame.rect) + " for a text of " +
                          QString::number(frame.needed.width()) + "x" +
                          QString::number(frame.needed.height());
    }
    return faults;
}

class SmallScreenOnX : public MainWindowControlsOnX {
protected:
    explicit SmallScreenOnX(const RememberedAccount& account)
        : MainWindowControlsOnX(account, kSmallScreen.size(), true) {}

    // The main window once its first listing has ended, every control of its shot listed in view
    // and no text of it cut; the shot kept under the name given for a person to look at.
    void expectEveryControlInView(const QString& user, const QStringList& controls, const QString& shotName) {
        TestChild application(NORVANE_APP_PROGRAM, {});
        ASSERT_TRUE(application.started());
        const QString window = mainWindow(user);
        ASSERT_FALSE(window.isEmpty()) << trace().toStdString();
        ASSERT_TRUE(listingSheetGone());
        const QString frames = shots + "/main-window.frames";
        QStringList faults;
        QStringList missing;
        const bool fits = waitFor(
            [&] {
                const QRect placed = windowOnScreen(window);
                faults = faultsOnScreen(frames, placed);
                if (!kSmallScreen.contains(placed))
                    faults << "the window is off the screen";
                missing.clear();
                const QString listed = shotLines(frames).join('\n');
                for (const QString& control : controls)
                    if (!listed.contains(
                            QRegularExpression("(^|\n)" + QRegularExpression::escape(control) + "\t")))
                        missing << control;
                return faults.isEmpty() && missing.isEmpty();
            },
            60);
        QImage(shots + "/main-window.png").save(QString(NORVANE_SCREENSHOT_DIR) + "/" + shotName + ".png");
        EXPECT_TRUE(fits) << "missing: " << missing.join(", ").toStdString() << "\n"
                          << faults.join('\n').toStdString() << "\n"
                          << shotLines(frames).join('\n').toStdString();
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        EXPECT_TRUE(application.waitForEnd().has_value());
    }
};

// The controls under the panes that every account has.
const QStringList kEveryAccountsControls{"UpgradeButton",
                                         "RecalculateButton",
                                         "BackupSetInfoButton",
                                         "enableBandwidthThrottingButton",
                                         "bandwidthThrottingSlider",
                                         "bandwidthThrottingValue",
                                         "PauseButton"};

class ClassicSmallScreenOnX : public SmallScreenOnX {
protected:
    ClassicSmallScreenOnX() : SmallScreenOnX({.user = "alice", .computerFolderOff = true}) {}
};

class OrkaSmallScreenOnX : public SmallScreenOnX {
protected:
    OrkaSmallScreenOnX()
        : SmallScreenOnX({.kind = RememberedAccount::Kind::Orka, .user = "olga", .computerFolderOff = true}) {
    }
};

TEST_F(ClassicSmallScreenOnX, EveryControlOfTheMainWindowIsInViewAndNoTextIsCut) {
    expectEveryControlInView("alice", kEveryAccountsControls, "app-main-window-1024x768-classic");
}

TEST_F(OrkaSmallScreenOnX, EveryControlOfTheMainWindowIsInViewAndNoTextIsCut) {
    expectEveryControlInView("olga", kEveryAccountsControls + QStringList{"ShareButton", "TrashButton"},
                             "app-main-window-1024x768-orka");
}

} // namespace
