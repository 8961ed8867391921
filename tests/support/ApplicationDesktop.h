#pragma once

#include "XDesktopSession.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class StandinWorld;

// Where an end-to-end test runs the built application: a desktop session of the test's own (see
// XDesktopSession) and a folder the application saves its window shots into, named in the
// environment the application inherits.
class ApplicationDesktop {
public:
    explicit ApplicationDesktop(const StandinWorld& world);
    ~ApplicationDesktop();
    ApplicationDesktop(const ApplicationDesktop&) = delete;
    ApplicationDesktop& operator=(const ApplicationDesktop&) = delete;

    bool started() const { return mSession && mSession->started(); }
    QString display() const { return mSession ? mSession->display() : QString(); }
    QString shotsFolder() const { return mShots; }
    // Ends the session and puts the environment back, so that the programs the test starts
    // afterwards run without the display, the bus and the shots folder.
    void leave();

    // The last login's details as an earlier run of the application left them (the folder made
    // private); false when they could not be written.
    static bool rememberLogin(const QVariantMap& details);
    // The user's classic account of the stand-in service (stored as "<user>_c" with the storage
    // password "store-pw", the service password "secret", and the extra fields), remembered as the
    // last login that connects at start, so that the application logs in to it at once.
    static bool rememberClassicAccount(StandinWorld& world, const QString& user,
                                       const QVariantMap& extra = {});
    // The file of the last login's details of the running user.
    static QString lastLoginFile();
    // The first of the programs a test of the built application's windows drives it with
    // (dbus-daemon, Xvfb, xdotool) that is not installed; empty when all are.
    static QString missingTool();

private:
    std::unique_ptr<XDesktopSession> mSession;
    QString mShots;
};
