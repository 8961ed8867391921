/*
 * Makes the session-log window and the built-in viewer on first use and keeps them for later
 * calls. One opener serves both kinds of log: the session-log list is given it, and a running log
 * is tried with it before the viewer.
 */
#include "ApplicationLogWindows.h"

#include "LogViewerWindow.h"
#include "SessionLogList.h"
#include "SessionLogWindow.h"

#include <QDesktopServices>

ApplicationLogWindows::ApplicationLogWindows(QObject* parent)
    : QObject(parent), mOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

ApplicationLogWindows::~ApplicationLogWindows() = default;

void ApplicationLogWindows::setOpener(Opener opener) {
    mOpener = std::move(opener);
    // A window made later gets the opener in showSessionLogs.
    if (mSessionLogs)
        mSessionLogs->sessionLogList()->setOpener(mOpener);
}

void ApplicationLogWindows::showSessionLogs(const QString& folder) {
    if (!mSessionLogs || mFolder != folder) {
        mSessionLogs = std::make_unique<SessionLogWindow>(folder);
        mSessionLogs->sessionLogList()->setOpener(mOpener);
        mFolder = folder;
    }
    mSessionLogs->showSessionLogs();
}

void ApplicationLogWindows::openLogFile(const QString& path) {
    if (mOpener(QUrl::fromLocalFile(path)))
        return;
    if (!mViewer)
        mViewer = std::make_unique<LogViewerWindow>();
    mViewer->openLogViewerForFile(path);
}

// The pointers stay set, so showSessionLogs with the same folder reuses its window.
void ApplicationLogWindows::closeAll() {
    if (mSessionLogs)
        mSessionLogs->close();
    if (mViewer)
        mViewer->close();
}
