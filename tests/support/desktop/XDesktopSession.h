#pragma once

#include "PrivateBus.h"
#include "XvfbDisplay.h"

#include <QByteArray>
#include <QSize>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TempRoot;

// A desktop session of the test's own for programs drawn on X: a virtual display and a private
// session bus, with DISPLAY, DBUS_SESSION_BUS_ADDRESS and QT_QPA_PLATFORM=xcb pointing at them for
// this process and the programs it starts. The variables are put back as they were when the
// session ends, so the next test draws where it expects.
class XDesktopSession {
public:
    explicit XDesktopSession(const TempRoot& root, const QSize& screen = QSize(1440, 900));
    ~XDesktopSession();
    XDesktopSession(const XDesktopSession&) = delete;
    XDesktopSession& operator=(const XDesktopSession&) = delete;

    // Whether Xvfb and dbus-daemon are installed at all; tests skip without them.
    static bool isAvailable();
    bool started() const { return mDisplay.started() && mBus && !mBus->address().isEmpty(); }
    QString display() const { return mDisplay.display(); }
    QString busAddress() const { return mBus ? mBus->address() : QString(); }

private:
    void setVariable(const char* name, const QByteArray& value);

    XvfbDisplay mDisplay;
    std::unique_ptr<PrivateBus> mBus;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> mSaved;
};
