#include "AppWindows.h"

#include "LoginWindow.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "TSLogger.h"
#include "WindowPlacement.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

AppWindows::AppWindows(const QString& applicationName, QObject* parent)
    : QObject(parent), mLogin(new LoginWindow(applicationName)), mMain(new MainWindow),
      mProgress(new ProgressWindow) {
    connect(mMain, &MainWindow::actionTriggered, this, &AppWindows::actionTriggered);
    connect(mMain, &MainWindow::closeRequested, this, &AppWindows::closeRequested);
}

AppWindows::~AppWindows() {
    delete mProgress;
    delete mMain;
    delete mLogin;
}

void AppWindows::showLoginWindow() {
    mLogin->show();
    mLogin->raise();
}

void AppWindows::hideLoginWindow() {
    mLogin->hide();
}

void AppWindows::renderMainWindow(const MainWindowState& state) {
    mMain->render(state);
    if (state.visible)
        mMain->raise();
}

void AppWindows::closeMainWindow() {
    mMain->hide();
}

void AppWindows::closeSessionWindows() {
    mProgress->hide();
}

void AppWindows::raiseFrontWindow() {
    QWidget* front = mMain->isVisible() ? static_cast<QWidget*>(mMain) : mLogin;
    front->show();
    front->raise();
    front->activateWindow();
}

void AppWindows::renderMenus(const QList<MenuSection>& menus) {
    mMain->renderMenus(menus);
}

// Window-modal on the window in front, so that no loop of its own waits for the answer.
void AppWindows::beginSheet(const SheetRequest& request) {
    QWidget* front = mMain->isVisible() ? static_cast<QWidget*>(mMain) : mLogin;
    auto* box = new QMessageBox(request.critical ? QMessageBox::Critical : QMessageBox::Information,
                                request.title, request.text, QMessageBox::NoButton, front);
    box->setObjectName(QStringLiteral("Sheet ") + request.context);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* standard = box->addButton(request.defaultButton, QMessageBox::AcceptRole);
    box->setDefaultButton(standard);
    if (!request.alternateButton.isEmpty())
        box->addButton(request.alternateButton, QMessageBox::RejectRole);
    connect(box, &QMessageBox::buttonClicked, this,
            [this, standard, context = request.context](QAbstractButton* button) {
                emit sheetEnded(button == standard ? 1 : 0, context);
            });
    box->open();
}

// The help pages and the web site open in the user's browser.
void AppWindows::openUrl(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        TSLogger::logInteractiveTrace(QString("Unable to register the help book: %1").arg(url.toString()));
}

std::optional<QRect> AppWindows::mainWindowFrame() const {
    if (!mMain->isVisible())
        return std::nullopt;
    return mMain->geometry();
}

void AppWindows::setMainWindowFrame(const QRect& frame) {
    mMain->setGeometry(frame);
}

void AppWindows::showProgressWindow(const QString& title, const std::optional<QRect>& storedFrame) {
    mProgress->setWindowTitle(title);
    mProgress->move(WindowPlacement::progressWindowOrigin(storedFrame, mMain->geometry(), mProgress->size()));
    mProgress->show();
    mProgress->raise();
}

bool AppWindows::askYesNo(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton,
                    mMain->isVisible() ? static_cast<QWidget*>(mMain) : mLogin);
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}
