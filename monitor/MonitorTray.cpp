/*
 * Connects the monitor and scheduler controllers to what the user sees: tray icon, menu, message
 * boxes and windows. Controller signals come in and are shown; menu choices and Yes answers go
 * back as calls on the controller. The menu is rebuilt from the model at each change, so nothing
 * may hold on to its actions. The log and scheduler windows are made on first use and then kept,
 * while message boxes delete themselves.
 */
#include "MonitorTray.h"

#include "KitImages.h"
#include "MonitorMenuModel.h"
#include "NorvaneMonitorController.h"
#include "NorvaneSchedulerController.h"
#include "SchedulerErrorReport.h"
#include "SchedulerWindow.h"
#include "SessionLogWindow.h"
#include "TSLogger.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

namespace {

// The order matters: a state in the name goes before the brand, so a name such as "TessaryPause"
// gives grey and not green. A name with neither state nor the Tessary prefix gives blue.
QColor markColour(const QString& name) {
    if (name.contains("Upgrade"))
        return QColor(0xd0, 0x3b, 0x2c);
    if (name.contains("Pause"))
        return QColor(0x8a, 0x8a, 0x8a);
    return name.startsWith("Tessary") ? QColor(0x2c, 0x7b, 0x3f) : QColor(0x1f, 0x5f, 0xb0);
}

} // namespace

MonitorTray::MonitorTray(NorvaneMonitorController& controller, QObject* parent)
    : QObject(parent), mController(controller) {
    // The model signals only later changes, so the first filling has to be done here.
    render(mMenu, controller.menu(), controller);
    connect(&controller.menu(), &MonitorMenuModel::changed, this,
            [this] { render(mMenu, mController.menu(), mController); });
    mTray.setContextMenu(&mMenu);
    // The controller names its image when it starts; until then the tray has none to look up.
    if (!controller.iconName().isEmpty())
        mTray.setIcon(iconNamed(controller.iconName()));
    mTray.setToolTip(controller.toolTip());
    connect(&controller, &NorvaneMonitorController::iconChanged, this,
            [this](const QString& name) { mTray.setIcon(iconNamed(name)); });
    connect(&controller, &NorvaneMonitorController::toolTipChanged, &mTray, &QSystemTrayIcon::setToolTip);
    connect(&controller, &NorvaneMonitorController::alertRequested, this, &MonitorTray::showMessage);
    connect(&controller, &NorvaneMonitorController::protectionQuestionRequested, this,
            [this](const QString& title, const QString& text) {
                ask(title, text, [this] { mController.onCDPYesButton(); });
            });
    connect(&controller, &NorvaneMonitorController::softwareUpdateOffered, this,
            [this](const QString& title, const QString& text) {
                ask(title, text, [this] { mController.onSUYesButton(); });
            });
    connect(&controller, &NorvaneMonitorController::openUrlRequested, this, &MonitorTray::openUrl);
    connect(&controller, &NorvaneMonitorController::viewLogRequested, this, &MonitorTray::viewLog);
    // Being asked to come forward raises the log list if it is showing; it opens no window of its
    // own accord.
    connect(&controller, &NorvaneMonitorController::activated, this, [this] {
        if (mLogWindow && mLogWindow->isVisible()) {
            mLogWindow->raise();
            mLogWindow->activateWindow();
        }
    });
    connectScheduler();
    mRetry.setInterval(NorvaneMonitorController::kTickInterval);
    connect(&mRetry, &QTimer::timeout, this, &MonitorTray::showWhenTrayAvailable);
    // The first try is made at once; the timer is started only if it finds no tray.
    showWhenTrayAvailable();
}

// Defined here, where the window classes are complete: the header only declares them, and a
// unique_ptr needs the full type to delete its object.
MonitorTray::~MonitorTray() = default;

// The scheduler's messages go to its window while it shows, and to the tray's alert otherwise
// (the menu's immediate backup speaks with no window open).
void MonitorTray::connectScheduler() {
    NorvaneSchedulerController& scheduler = mController.scheduler();
    connect(&scheduler, &NorvaneSchedulerController::windowRequested, this,
            &MonitorTray::showSchedulerWindow);
    // Visibility is checked as each message arrives, not when connecting, so closing the window
    // sends the next message to the alert.
    const auto outsideWindow = [this](const QString& title, const QString& text) {
        if (!isSchedulerWindowVisible())
            showMessage(title, text);
    };
    connect(&scheduler, &NorvaneSchedulerController::alertRequested, this, outsideWindow);
    connect(&scheduler, &NorvaneSchedulerController::noticeRequested, this, outsideWindow);
    // Made during construction, so errorReportWindow() can use it without a null check.
    mErrorReport = std::make_unique<SchedulerErrorReport>(scheduler);
}

ErrorReportWindow* MonitorTray::errorReportWindow() const {
    return mErrorReport->window();
}

bool MonitorTray::isSchedulerWindowVisible() const {
    return mSchedulerWindow && mSchedulerWindow->isVisible();
}

// The same window is shown again on later requests. Raising and activating also bring it forward
// when it is already open behind others.
void MonitorTray::showSchedulerWindow() {
    if (!mSchedulerWindow)
        mSchedulerWindow = std::make_unique<SchedulerWindow>(mController.scheduler());
    mSchedulerWindow->show();
    mSchedulerWindow->raise();
    mSchedulerWindow->activateWindow();
}

void MonitorTray::render(QMenu& menu, const MonitorMenuModel& model, NorvaneMonitorController& controller) {
    // Clearing deletes the actions that the menu owns, and their connections go with them, so
    // repeated rendering does not pile up handlers.
    menu.clear();
    for (const MonitorMenuModel::Item& item : model.items()) {
        QAction* action = menu.addAction(item.title);
        // Only these two items are switches. On the others a check mark set below has no effect.
        action->setCheckable(item.tag == MonitorMenuModel::kWebManagementTag ||
                             item.tag == MonitorMenuModel::kContinuousProtectionTag);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        // Copied because the item belongs to the model's list, which may have changed by the time
        // the choice is delivered.
        const QString command = item.action;
        const int tag = item.tag;
        // Queued: a command may change the model, and so this menu, while the menu still
        // delivers the choice. A click turns a check mark by itself; the item then shows the
        // model's mark again, since a switch that waits for its file is not made yet.
        QObject::connect(
            action, &QAction::triggered, &controller,
            [&controller, command, tag, shown = QPointer<QAction>(action)] {
                controller.trigger(command);
                // Looked up after the command, since the command may have moved or removed the
                // item. If it also caused a new rendering, the old action is gone and its pointer
                // null; the new one already shows the model's mark.
                const int index = controller.menu().indexOfTag(tag);
                if (shown && shown->isCheckable() && index >= 0)
                    shown->setChecked(controller.menu().item(index).checked);
            },
            Qt::QueuedConnection);
    }
}

// The fallback is a filled circle 18 pixels across, centred with a margin of 2 on a transparent 22
// pixel square, so the tray has something to show even when the image is not found.
QIcon MonitorTray::iconNamed(const QString& name) {
    const QIcon icon = KitImages::iconNamed(name);
    if (!icon.isNull())
        return icon;
    QPixmap mark(22, 22);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(markColour(name));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2, 2, 18, 18));
    return QIcon(mark);
}

void MonitorTray::showWhenTrayAvailable() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The timer is idle only at the first failure, so the trace gets one line and not one for
        // every retry.
        if (!mRetry.isActive())
            TSLogger::logMonitorTrace(
                QStringLiteral("No system tray: the monitor runs on and offers its icon again"));
        mRetry.start();
        return;
    }
    mRetry.stop();
    mTray.show();
}

// What the user was told is kept in the trace log too: the box leaves no other record.
void MonitorTray::showMessage(const QString& title, const QString& text) {
    TSLogger::logMonitorTrace("Shown to the user: " + text);
    // The box has no parent and nothing here keeps a pointer to it, so it must delete itself on
    // closing. open() returns at once, unlike exec(), which would wait for the answer.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MonitorTray::ask(const QString& title, const QString& text, const std::function<void()>& onYes) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, &mController, [onYes](int result) {
        // Answering No or dismissing the box runs nothing.
        if (result == QMessageBox::Yes)
            onYes();
    });
    box->open();
}

void MonitorTray::openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return;
    // For a web page only the host is traced, which leaves its path and query out of the log. A
    // local file is taken to be the help.
    TSLogger::logMonitorTrace(url.isLocalFile() ? QStringLiteral("Unable to register the help book")
                                                : QString("The page %1 could not be opened").arg(url.host()));
}

// The folder is worked out only when the window is first made; the list is asked to show the logs
// each time.
void MonitorTray::viewLog() {
    if (!mLogWindow)
        mLogWindow = std::make_unique<SessionLogWindow>(NorvaneMonitorController::pathForApplicationFile(
            NorvaneMonitorController::kSessionLogsFolderPath));
    mLogWindow->showSessionLogs();
    // The window is centred anew at each call, by its frame so that the title bar counts too. On a
    // free area of 1920 by 1080, a frame of 800 by 600 goes to 560, 240. Without a screen it stays
    // where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = mLogWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mLogWindow->move(frame.topLeft());
    }
    mLogWindow->raise();
    mLogWindow->activateWindow();
}
