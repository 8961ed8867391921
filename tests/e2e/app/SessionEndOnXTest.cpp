// The built application on an X display of the test's own: the File menu's Disconnect ends alice's
// session with her scheduler window and the disconnect's sound, and bob, logging in through the login window
// that comes back, gets his own session: his window, his set and schedules as they were, alice's left alone.
#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "NorvaneScheduleItem.h"
#include "PrivateFolder.h"
#include "SchedulesArchive.h"
#include "ShotPlaces.h"
#include "SoundOutput.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "XScreen.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// Lets the unique_ptr release the connection through xcb_disconnect rather than delete. A failed
// xcb_connect still returns a non-null object, and that one has to be given back this way too.
struct SessionDisplayCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The time lies a full day ahead, so the job does not fall due while the test runs. The user name
// gets the suffix "_c": "bob" becomes "bob_c", the key under which SetUp puts bob's account.
NorvaneScheduleItem dailyJob(const QString& user) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user + "_c");
    item.setFrequency(2);
    item.setStatus(0);
    item.setScheduleTime(QDateTime::currentDateTime().addDays(1));
    return item;
}

class SessionEndOnX : public ApplicationOnXFixture {
protected:
    SessionEndOnX()
        : ApplicationOnXFixture({.user = "alice", .computerFolderOff = true},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/session-end-on-x") {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that call, so it has to
        // be asked for here before the world and the desktop are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        QVariantMap bob = world.classicAccount("store-pw");
        // The login window is later given this pair, "bob" and "secret", not the account's key
        // "bob_c" or the "store-pw" it was made with.
        bob.insert("serviceUser", "bob");
        bob.insert("servicePassword", "secret");
        world.putAccount("bob_c", bob);
        MultipleMacState(MultipleMacState::path()).setDisabled("bob");
        // The two sets name different folders, Documents for alice and Music for bob, so a set
        // taken over from the other account would show in the final reads.
        for (const QString& user : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            const QString file = setFile(user);
            ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(file).path()));
            ASSERT_TRUE(QDir().mkpath(home + "/" + folderOf(user)));
            ASSERT_TRUE(BackupSetFile(file).write({home + "/" + folderOf(user)}));
        }
        ASSERT_TRUE(SchedulesArchive::write({dailyJob("alice"), dailyJob("bob")}));

        int screenNumber = 0;
        connection.reset(xcb_connect(desktop->display().toLatin1().constData(), &screenNumber));
        // xcb_connect reports failure through the connection's error state, never through a null
        // pointer.
        ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
        // This points into the setup data that the connection owns, so it is valid only while the
        // connection is open.
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    }

    static QString folderOf(const QString& user) { return user == "alice" ? "Documents" : "Music"; }

    QString setFile(const QString& user) const {
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = home;
        fillers.account = user;
        return QDir::cleanPath(ConfiguredPath::resolve("BackupsetPath", fillers));
    }

    // Takes the root window over the whole screen, so every window shown is in the picture. The
    // result of saving is not checked.
    void saveScreen(const QString& name) const {
        grabScreen(connection.get(), screen->root,
                   QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels))
            .save(shots + "/" + name + ".png");
    }

    // Each poll overwrites the window, so the caller gets the match that ended the wait, or an
    // empty string when the wait ran out.
    static QString shownWindow(const QString& title) {
        QString window;
        waitFor([&] { return !(window = visibleWindow(title)).isEmpty(); }, 60);
        return window;
    }

    const QString home = HostPaths::homeFolder();
    std::unique_ptr<xcb_connection_t, SessionDisplayCloser> connection;
    const xcb_screen_t* screen = nullptr;
};

TEST_F(SessionEndOnX, DisconnectClosesTheSchedulerWindowAndTheNextLoginIsItsOwnAccount) {
    SoundOutput sound(world.path(""));
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString main = shownWindow("^alice : ");
    ASSERT_FALSE(main.isEmpty());
    const QString listing = shots + "/main-window.txt";
    std::optional<QPoint> scheduler;
    // The place to click is read from a text listing next to the screenshots, polled until the
    // entry is there. The assertion guards the dereference below.
    ASSERT_TRUE(
        waitFor([&] { return (scheduler = placeOf(listing, "onSchedulerButtonClick:")).has_value(); }, 60));
    clickAt(main, *scheduler);
    ASSERT_FALSE(shownWindow("^Scheduled Jobs$").isEmpty()) << "the toolbar's Scheduler opens the window";
    saveScreen("alice-with-her-scheduler");

    // The File menu's Disconnect, as the user chooses it.
    std::optional<QPoint> file;
    ASSERT_TRUE(waitFor([&] { return (file = placeOf(listing, "menu:File")).has_value(); }, 30));
    clickAt(main, *file);
    std::optional<QPoint> disconnect;
    ASSERT_TRUE(waitFor(
        [&] { return (disconnect = placeOf(shots + "/menu File.txt", "onDisconnect:")).has_value(); }, 30));
    const QString menu = shownWindow("^File$");
    ASSERT_FALSE(menu.isEmpty()) << "the File menu opens";
    saveScreen("alice-file-menu");
    // With --window the coordinates count from the menu window's corner, not the screen's.
    xdotool({"mousemove", "--window", menu, QString::number(disconnect->x()),
             QString::number(disconnect->y()), "click", "1"});
    EXPECT_TRUE(waitFor([] { return visibleWindow("^Scheduled Jobs$").isEmpty(); }, 60))
        << "the scheduler window closes with the session";
    EXPECT_TRUE(waitFor([] { return visibleWindow("^alice : ").isEmpty(); }, 60));
    EXPECT_TRUE(sound.waitForSound()) << "the disconnect is heard";
    const QString login = shownWindow("^Norvane v");
    ASSERT_FALSE(login.isEmpty()) << "the login window comes back";
    saveScreen("after-disconnect");

    // The user-name field has the focus as the window comes back.
    xdotool({"windowfocus", "--sync", login});
    // Selects whatever the field already holds, so that the typed name replaces it instead of
    // being added to it. The keys go to the focused window, hence the focus step before.
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", "--delay", "20", "bob"});
    xdotool({"key", "--clearmodifiers", "Tab", "ctrl+a"});
    xdotool({"type", "--delay", "20", "secret"});
    xdotool({"key", "--clearmodifiers", "Return"});
    ASSERT_FALSE(shownWindow("^bob : ").isEmpty()) << "bob's session opens";
    EXPECT_TRUE(visibleWindow("^alice : ").isEmpty());
    saveScreen("bob-logged-in");

    // Each account's set is its own, as it was; the schedules of both stay.
    EXPECT_EQ(BackupSetFile(setFile("bob")).read(), QStringList{home + "/Music"});
    EXPECT_EQ(BackupSetFile(setFile("alice")).read(), QStringList{home + "/Documents"});
    // Only the number of schedules is compared, not their contents.
    EXPECT_EQ(SchedulesArchive::read().size(), 2);

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    // Checks that the program ends after SIGTERM, not with which status.
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
