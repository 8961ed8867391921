/*
 * Shows one notice panel at a time and ends it by a timer, by its close button or by the next
 * notice. The panel pointer and the single-shot timer go together: both are set when a notice is
 * shown and both are cleared in closePanel. Requests from the panel's other buttons are passed on
 * as signals.
 */
#include "NoticePanelDisplay.h"

#include "DisplayController.h"
#include "NoticeModel.h"

#include <QGuiApplication>
#include <QScreen>

NoticePanelDisplay::NoticePanelDisplay(QObject* parent) : QObject(parent) {
    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(DisplayController::closeAfterMs);
    connect(&mCloseTimer, &QTimer::timeout, this, &NoticePanelDisplay::closePanel);
}

// The panel has no parent widget to free it. If it has already deleted itself the pointer is null,
// and deleting null does nothing.
NoticePanelDisplay::~NoticePanelDisplay() {
    delete mPanel.data();
}

// Wayland lets no client place its windows: there the compositor puts the panel where it likes.
void NoticePanelDisplay::showNotice(const NoticeContent& content) {
    closePanel();
    // The model is a temporary that ends with this statement, so the panel must take all it needs
    // in its constructor.
    mPanel = new DisplayWindow(NoticeModel(content));
    connect(mPanel, &DisplayWindow::upgradeAccount, this, &NoticePanelDisplay::upgradeAccount);
    connect(mPanel, &DisplayWindow::viewLogs, this, &NoticePanelDisplay::didClickViewLogs);
    connect(mPanel, &DisplayWindow::closeNotificationWindow, this, &NoticePanelDisplay::closePanel);
    if (!QGuiApplication::platformName().startsWith("wayland"))
        mPanel->move(DisplayController::panelPosition(QGuiApplication::primaryScreen()->availableGeometry()));
    mPanel->showMessage();
    mCloseTimer.start();
}

// Stopping the timer first keeps an old countdown from cutting the next notice short. Deletion on
// close is deferred, so this may run from the panel's own button signal; the pointer is cleared at
// once so that panel() does not return a closing window.
void NoticePanelDisplay::closePanel() {
    mCloseTimer.stop();
    if (mPanel)
        mPanel->close();
    mPanel = nullptr;
}

// The panel stays up and its countdown runs on; only the request goes out.
void NoticePanelDisplay::didClickViewLogs() {
    emit viewLogsRequested();
}
