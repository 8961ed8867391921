/*
 * Creates the daemon's windows on demand and connects their signals to the controller and its
 * failure notice service. Each getter returns the window it already has, makes one if a desktop is
 * there, or returns null. The connections are made only in the step that creates the window, so
 * repeated calls never connect a signal twice. Work that shows something without handing out a
 * window tests for the desktop itself.
 */
#include "DesktopWindows.h"

#include "BackupFailureWindow.h"
#include "BackupProgressWindow.h"
#include "ErrorReportWindow.h"
#include "FailureNoticeService.h"
#include "NorvaneDaemonController.h"
#include "NoticePanelDisplay.h"
#include "RoundedBox.h"
#include "SessionLogWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

DesktopWindows::DesktopWindows(NorvaneDaemonController& controller, Display display)
    : mController(controller), mDisplay(display) {}

// The unique_ptr members need the complete window types to delete them, and this file includes
// those types.
DesktopWindows::~DesktopWindows() = default;

// Widgets need a QApplication; under a plain QCoreApplication, or with no application object, the
// cast gives null. It is tested first, so the screen is asked for only once a GUI application is
// known to exist.
bool DesktopWindows::canShowWindows() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::primaryScreen() != nullptr;
}

ProgressWindowView* DesktopWindows::progressWindow() {
    // One return serves two cases: the window made earlier, or null where none can be made. Null
    // is not remembered, so a later call tries again, while an existing window is returned even if
    // the screen has gone since.
    if (mProgressWindow || !canShowWindows())
        return mProgressWindow.get();
    mProgressWindow = std::make_unique<BackupProgressWindow>();
    BackupProgressWindow* window = mProgressWindow.get();
    NorvaneDaemonController* controller = &mController;
    // The controller is the receiver, so Qt drops these connections when either side is destroyed.
    QObject::connect(window, &BackupProgressWindow::hideShowProgress, controller,
                     &NorvaneDaemonController::hideShowProgress);
    QObject::connect(window, &BackupProgressWindow::pauseResume, controller,
                     &NorvaneDaemonController::pauseResume);
    QObject::connect(window, &BackupProgressWindow::throttleRateChosen, controller,
                     &NorvaneDaemonController::getSliderValue);
    QObject::connect(window, &BackupProgressWindow::throttleEnabledChosen, controller,
                     &NorvaneDaemonController::enableBandwidthThroutingCheckBox);
    return window;
}

FailureNoticeView* DesktopWindows::failureNotice() {
    if (mFailureWindow || !canShowWindows())
        return mFailureWindow.get();
    mFailureWindow = std::make_unique<BackupFailureWindow>();
    BackupFailureWindow* window = mFailureWindow.get();
    FailureNoticeService* notices = &mController.failureNotices();
    QObject::connect(window, &BackupFailureWindow::viewLogFromFailurMessage, notices,
                     &FailureNoticeService::viewLogFromFailurMessage);
    QObject::connect(window, &BackupFailureWindow::viewScheduleDetails, notices,
                     &FailureNoticeService::viewScheduleDetails);
    QObject::connect(window, &BackupFailureWindow::sendErorReportFromFailurMessage, notices,
                     &FailureNoticeService::sendErorReportFromFailurMessage);
    QObject::connect(window, &BackupFailureWindow::closeErrorMsgWindow, notices,
                     &FailureNoticeService::closeErrorMsgWindow);
    // The form's Send is connected directly from the form, because the notice does not forward
    // that signal. The form exists as soon as the notice is constructed, so this can be done
    // before it is ever shown.
    QObject::connect(window->sendErrReportWindow, &ErrorReportWindow::sendErrorReport, notices,
                     &FailureNoticeService::sendErrorReport);
    return window;
}

NoticePanelView* DesktopWindows::noticePanel() {
    // Display::Missing holds back this panel alone; the progress window and the failure notice do
    // not look at it.
    if (mNoticePanel || mDisplay == Display::Missing || !canShowWindows())
        return mNoticePanel.get();
    mNoticePanel = std::make_unique<NoticePanelDisplay>();
    // The lambda binds to the controller itself, not to this object, and asks for quota() only at
    // the click. Naming the controller as context ends the connection when it is destroyed.
    QObject::connect(mNoticePanel.get(), &NoticePanelDisplay::upgradeAccount, &mController,
                     [&controller = mController] { controller.quota().upgradeAccount(); });
    // The panel's View Log and the failure notice's link lead to the same list of the logs.
    QObject::connect(mNoticePanel.get(), &NoticePanelDisplay::viewLogsRequested,
                     &mController.failureNotices(), &FailureNoticeService::viewLogFromFailurMessage);
    return mNoticePanel.get();
}

// One list window for the notice panel and the failure notice; made on first use and kept.
void DesktopWindows::showSessionLogs(const QString& folder) {
    if (!canShowWindows())
        return;
    if (!mSessionLogWindow)
        mSessionLogWindow = std::make_unique<SessionLogWindow>(folder);
    mSessionLogWindow->showSessionLogs();
}

// The boxes draw the title at their next paint; the progress window's are repainted now.
void DesktopWindows::setGlobalTitle(const QString& title) {
    // Set even when no progress window exists, so that one made later draws the current title.
    RoundedBox::setGlobalTitle(title);
    if (mProgressWindow)
        mProgressWindow->update();
}

// The question is asked over every other window, and No is the answer Return gives.
std::optional<bool> DesktopWindows::confirm(const QString& title, const QString& text,
                                            const QString& question) {
    // No value means that nobody was asked, which the caller can tell apart from a No.
    if (!canShowWindows())
        return std::nullopt;
    QMessageBox alert(QMessageBox::Critical, title, text);
    alert.setInformativeText(question);
    // As the only button with the reject role, No is also what Qt picks for Escape or for closing
    // the box, so both return false. Only Yes returns true.
    QPushButton* no = alert.addButton("No", QMessageBox::RejectRole);
    alert.addButton("Yes", QMessageBox::AcceptRole);
    alert.setDefaultButton(no);
    alert.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The call blocks here, but its nested event loop keeps the daemon's timers and signals
    // running while the question is open.
    alert.exec();
    return alert.clickedButton() != no;
}
