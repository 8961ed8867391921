#pragma once

#include "DisplayLateness.h"
#include "WindowManager.h"
#include "XDesktopSession.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

class StandinWorld;

// The account of the stand-in service the application finds remembered as the last login.
struct RememberedAccount {
    enum class Kind { Classic, Orka };
    Kind kind = Kind::Classic;
    QString user;
    // Empty: its kind's own, the service password "secret" of a classic account (whose storage
    // password is "store-pw"), "pw" for an Orka account.
    QString password = {};
    // Fields of the account at the service beside its kind's own (a link rate, a quota...).
    QVariantMap extra = {};
    // The name the account's storage goes by; empty: its kind's own ("<user>_c" for a classic
    // account, the user for an Orka one).
    QString storage = {};
    // Whether the login goes ahead at start, without the login window.
    bool connectAtOnce = true;
    // Whether the account's backups go into no folder of this computer's own, as chosen earlier.
    bool computerFolderOff = false;
    // When the account was made, as its main server tells the application at a classic login
    // ("yyyy-MM-dd HH:mm:ss", UTC). Before 24 June 2010 the account is of the older kind, whose
    // backups go into the account's top until the user chooses a computer's folder; from that day
    // on, of the newer kind, with a folder per computer from the first backup.
    QString created = QStringLiteral("2009-05-01 08:00:00");
};

// Where an end-to-end test runs the built application: a desktop session of the test's own (see
// XDesktopSession), with a window manager where the test asks for one (see WindowManager), a
// folder the application saves its window shots into and a file its window thread's watchdog
// records its gaps in (see MainThreadWatchdog), both named in the environment the application
// inherits.
class ApplicationDesktop {
public:
    // The shots go into the folder given, emptied first; without one into the world's. The screen
    // is 1440 x 900 unless another size is given. A test that judges stacking, focus and placement
    // asks for a window manager; the others drive the windows directly, as a bare display shows them.
    explicit ApplicationDesktop(const StandinWorld& world, const QString& shotsFolder = {},
                                const QSize& screen = QSize(1440, 900), bool windowManager = false);
    ~ApplicationDesktop();
    ApplicationDesktop(const ApplicationDesktop&) = delete;
    ApplicationDesktop& operator=(const ApplicationDesktop&) = delete;

    bool started() const {
        return mSession && mSession->started() &&
               (!mWantsWindowManager || (mWindowManager && mWindowManager->started()));
    }
    QString display() const { return mSession ? mSession->display() : QString(); }
    QString shotsFolder() const { return mShots; }
    // The record of the window thread's gaps of every application started on this desktop.
    QString windowThreadGaps() const { return mGaps; }
    // When the display answered late, from its start to the end of the desktop; null when it did
    // not start.
    const DisplayLateness* displayLateness() const { return mDisplayLateness.get(); }
    // Ends the session and puts the environment back, so that the programs the test starts
    // afterwards run without the display, the bus, the shots folder and the gaps' record.
    void leave();

    // The last login's details as an earlier run of the application left them (the folder made
    // private); false when they could not be written.
    static bool rememberLogin(const QVariantMap& details);
    // The account put into the world and remembered as the last login.
    static bool remember(StandinWorld& world, const RememberedAccount& account);
    // The file of the last login's details of the running user.
    static QString lastLoginFile();
    // The first of the programs a test of the built application's windows drives it with
    // (dbus-daemon, Xvfb, xdotool, openbox) that is not installed; empty when all are.
    static QString missingTool();

private:
    std::unique_ptr<XDesktopSession> mSession;
    // Kept past leave(): the display's late answers still explain the gaps of a program that ran.
    std::unique_ptr<DisplayLateness> mDisplayLateness;
    bool mWantsWindowManager = false;
    std::unique_ptr<WindowManager> mWindowManager;
    QString mShots;
    QString mGaps;
};
