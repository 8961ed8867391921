/*
 * Runs openbox as a child process on the given display and keeps its pid so that the same object
 * can end it. The constructor forks, then waits until a window manager is seen running there; one
 * that does not appear in time is stopped at once and started() stays false.
 */
#include "WindowManager.h"

#include "ChildEnd.h"
#include "ManagedWindows.h"
#include "TestTime.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

namespace {

// The manager starts in a moment, and much later under the sanitizers' load.
constexpr int managerStartTimeoutMs = 60000;
constexpr int managerStopTimeoutMs = 10000;

QString managerProgram() {
    return QStandardPaths::findExecutable("openbox");
}

} // namespace

WindowManager::WindowManager(const QString& display) {
    const QByteArray path = QFile::encodeName(managerProgram());
    if (path.isEmpty() || display.isEmpty())
        return;
    const QByteArray displayName = display.toLatin1();
    // The strings are converted before the fork, so the child only sets its own DISPLAY, leaving
    // the parent's alone, and replaces itself with openbox.
    mPid = ::fork();
    if (mPid == 0) {
        ::setenv("DISPLAY", displayName.constData(), 1);
        const char* const argv[] = {path.constData(), "--sm-disable", nullptr};
        ::execv(path.constData(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    if (mPid < 0)
        return;
    ManagedWindows desktop(display);
    mStarted = desktop.connected() && QTest::qWaitFor([&] { return desktop.windowManagerRuns(); },
                                                      TestTime::scaled(managerStartTimeoutMs));
    if (!mStarted)
        stop();
}

WindowManager::~WindowManager() {
    stop();
}

bool WindowManager::isAvailable() {
    return !managerProgram().isEmpty();
}

// After a failed start this runs twice, from the constructor and from the destructor.
void WindowManager::stop() {
    endChild(mPid, managerStopTimeoutMs);
}
