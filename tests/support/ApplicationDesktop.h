#pragma once

#include "PrivateBus.h"
#include "XvfbDisplay.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class StandinWorld;

// Where an end-to-end test runs the built application: an X display and a session bus of the
// test's own, and a folder the application saves its window shots into, all put into the
// environment the application inherits.
class ApplicationDesktop {
public:
    explicit ApplicationDesktop(const StandinWorld& world);
    ~ApplicationDesktop();
    ApplicationDesktop(const ApplicationDesktop&) = delete;
    ApplicationDesktop& operator=(const ApplicationDesktop&) = delete;

    bool started() const;
    QString display() const { return mXvfb.display(); }
    QString busAddress() const { return mBus->address(); }
    QString shotsFolder() const { return mShots; }
    // Takes the display, the bus and the shots folder out of the environment again, so that the
    // programs the test starts afterwards run without them.
    void leave() const;

    // The last login's details as an earlier run of the application left them (the folder made
    // private); false when they could not be written.
    static bool rememberLogin(const QVariantMap& details);
    // The file of the last login's details of the running user.
    static QString lastLoginFile();

private:
    XvfbDisplay mXvfb;
    std::unique_ptr<PrivateBus> mBus;
    QString mShots;
};
