#pragma once

#include <QString>

#include <sys/types.h>

// A small window manager (openbox) on a display of the test's own, so that the programs' windows
// are stacked, focused and placed as a desktop does it. The constructor returns once the manager
// has announced itself on the display's root window; the destructor stops it by its pid.
class WindowManager {
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool started() const { return mStarted; }
    static bool isAvailable();

private:
    void stop();

    pid_t mPid = -1;
    bool mStarted = false;
};
