/*
 * Owns the panel on screen and its timer: showNotice closes the old panel, wires up and places a
 * new one and starts the countdown, and both the timer and the Close button end in closePanel.
 */
#include "NoticePanelDisplay.h"

#include "DisplayController.h"
#include "TSLocalizedString.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

NoticePanelDisplay::NoticePanelDisplay(QObject* parent) : QObject(parent) {
    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(DisplayController::closeAfterMs);
    connect(&mCloseTimer, &QTimer::timeout, this, &NoticePanelDisplay::closePanel);
}

// The panel is a window without a parent, so no other object would delete it.
NoticePanelDisplay::~NoticePanelDisplay() {
    delete mPanel.data();
}

void NoticePanelDisplay::showNotice(const NoticeContent& content) {
    closePanel();
    mPanel = new NoticePanel(content);
    connect(mPanel, &NoticePanel::upgradeClicked, this, &NoticePanelDisplay::upgradeAccount);
    connect(mPanel, &NoticePanel::viewLogsClicked, this, &NoticePanelDisplay::didClickViewLogs);
    connect(mPanel, &NoticePanel::closeClicked, this, &NoticePanelDisplay::closePanel);
    mPanel->move(panelPosition(QGuiApplication::primaryScreen()->availableGeometry()));
    mPanel->show();
    mCloseTimer.start();
}

void NoticePanelDisplay::closePanel() {
    mCloseTimer.stop();
    if (mPanel)
        mPanel->close();
    // The closed panel is deleted later, from the event loop, so the pointer is cleared by hand
    // for panel() to be null at once.
    mPanel = nullptr;
}

void NoticePanelDisplay::didClickViewLogs() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(TSLocalizedString("SessionLogsFolderPath")));
}

// On an available area of 1920 by 1040 at 0,0 this gives x = 1920 - 448 = 1472 and y = 304 - 264 =
// 40.
QPoint NoticePanelDisplay::panelPosition(const QRect& available) {
    return {available.x() + available.width() - panelLeftOfRightEdge,
            available.y() + panelBottomBelowTop - NoticePanel::panelHeight};
}
