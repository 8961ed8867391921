#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A virtual X display of the test's own: Xvfb with one screen of 24-bit colour (1440 x 900 unless
// the test asks for another size), no window manager and no compositor, on a display number Xvfb
// picks itself (-displayfd), so that tests running side by side never meet. The constructor
// returns once the server accepts connections; the destructor stops it by its pid and waits for it.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QSize& screen = QSize(1440, 900));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool started() const { return !mDisplay.isEmpty(); }
    // ":<number>", empty when the server did not start.
    QString display() const { return mDisplay; }
    pid_t pid() const { return mPid; }

private:
    void stop();

    pid_t mPid = -1;
    QString mDisplay;
};
