/*
 * Brings up the display, then the bus, and changes the environment only when both are there, so a
 * failed start leaves it untouched. The destructor restores the variables before the bus and
 * display members go.
 */
#include "XDesktopSession.h"

#include <QStandardPaths>

XDesktopSession::XDesktopSession(const TempRoot& root, const QSize& screen) : mDisplay(screen) {
    if (!mDisplay.started())
        return;
    mBus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
    if (mBus->address().isEmpty())
        return;
    setVariable(mBus->environmentVariable(), mBus->address().toUtf8());
    setVariable("DISPLAY", mDisplay.display().toUtf8());
    setVariable("QT_QPA_PLATFORM", "xcb");
}

XDesktopSession::~XDesktopSession() {
    // Undone in reverse order, so that a variable set twice would end with its first saved value.
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
        if (it->second)
            qputenv(it->first, *it->second);
        else
            qunsetenv(it->first);
    }
}

bool XDesktopSession::isAvailable() {
    return !QStandardPaths::findExecutable("dbus-daemon").isEmpty() &&
           !QStandardPaths::findExecutable("Xvfb").isEmpty();
}

void XDesktopSession::setVariable(const char* name, const QByteArray& value) {
    mSaved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}
