/*
 * Keeps one controller for the process and shows a modal sheet with an icon and two messages
 * worded for one of two brands. sharedTimeMachineController replaces the controller; loadNib then
 * builds the window if there is none, refills it from the current fields and opens it. Controller
 * and window are both held by QPointer, because a parent object may delete either of them first.
 */
#include "NVTimeMachineController.h"

#include "Hyperlink.h"
#include "TSLocalizedString.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The pointer turns null when the application object deletes the controller, so sharedController
// then gives null and not a dangling pointer.
QPointer<NVTimeMachineController>& shared() {
    static QPointer<NVTimeMachineController> controller;
    return controller;
}

QString brandName(bool isNorvaneApplication) {
    return isNorvaneApplication ? QStringLiteral("Norvane") : QStringLiteral("Tessary");
}

} // namespace

NVTimeMachineController& NVTimeMachineController::sharedTimeMachineController(const QString& icon,
                                                                              bool isNorvaneApplication) {
    // The old controller goes first and takes its window along, so references returned earlier are
    // no longer valid. On the first call this deletes null, which does nothing.
    delete shared().data();
    shared() = new NVTimeMachineController(icon, isNorvaneApplication);
    shared()->setParent(QCoreApplication::instance());
    return *shared();
}

NVTimeMachineController* NVTimeMachineController::sharedController() {
    return shared().data();
}

NVTimeMachineController::NVTimeMachineController(const QString& icon, bool isNorvaneApplication)
    : mIcon(icon), mIsNorvaneApplication(isNorvaneApplication) {}

NVTimeMachineController::~NVTimeMachineController() {
    // The window's parent is the main window, not this controller, so it has to be deleted here.
    // If the main window went first, the pointer is null.
    delete mWindow.data();
}

QUrl NVTimeMachineController::fleetDropUrl(bool isNorvaneApplication, const QUrl& webSite) {
    // Host, port and query stay those of the web site; scheme and path are replaced, so a site
    // path of /home is dropped, not extended.
    QUrl page = webSite;
    page.setScheme(isNorvaneApplication ? QStringLiteral("http") : QStringLiteral("https"));
    page.setPath(isNorvaneApplication ? QStringLiteral("/fleetdrop.htm")
                                      : QStringLiteral("/tessary-for-windows/tessary_snap.htm"));
    return page;
}

// The link stands in the text where the design leaves a blank run for it.
QString NVTimeMachineController::messageWithLink(bool isNorvaneApplication, const QUrl& fleetDrop) {
    const QString name = brandName(isNorvaneApplication);
    // The single arg call fills both %1 places with the brand's name.
    const QString before =
        QString(
            "%1 for Linux can now backup the Time Machine data to your online account. This is to provide an "
            "additional protection to your computer, including system files, applications, accounts, "
            "preferences, music, photos, movies, and documents. You can recover your computer / data "
            "directly "
            "by downloading the Time Machine folder from your %1 account. You can also request a drive to "
            "be shipped to you via our ")
            .arg(name);
    // The label reads this as rich text: the plain run is escaped, while the link has to stay
    // markup.
    return before.toHtmlEscaped() + Hyperlink::hyperlinkFromStringWithURL("Fleet Drop program", fleetDrop) +
           QStringLiteral(" containing Time Machine data.");
}

QString NVTimeMachineController::timeMachineMessage2Text(bool isNorvaneApplication) {
    return QString(
               "The Time Machine folder in your %1 account will be in sync with your Time Machine data. "
               "This means, data removed from your local Time Machine folder will also be removed from the "
               "online account. This is necessary to maintain the integrity of the Time Machine folder "
               "data and to insure that the folder size will not grow out of control.")
        .arg(brandName(isNorvaneApplication));
}

void NVTimeMachineController::loadNib(QWidget* mainWindow) {
    // Null before the first call and again once the main window has deleted the dialog. While a
    // window exists, the argument is not used and the first parent stays.
    if (!mWindow)
        buildWindow(mainWindow);
    // Refilled on each call, so that an icon or brand set since the last showing takes effect. A
    // picture of 128 by 64 becomes 64 by 32.
    mIconView->setPixmap(QPixmap(mIcon).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    mMessage1->setText(messageWithLink(
        mIsNorvaneApplication,
        fleetDropUrl(mIsNorvaneApplication, QUrl(TSLocalizedString(QStringLiteral("WebSiteAddress"))))));
    mMessage2->setText(timeMachineMessage2Text(mIsNorvaneApplication));
    mWindow->open();
}

void NVTimeMachineController::buildWindow(QWidget* mainWindow) {
    mWindow = new QDialog(mainWindow);
    mWindow->setObjectName(QStringLiteral("NVTimeMachine"));
    mWindow->setWindowModality(Qt::WindowModal);
    // The dialog owns the labels, so these plain pointers hold only as long as mWindow does; each
    // build sets all three anew.
    mIconView = new QLabel(mWindow);
    mMessage1 = new QLabel(mWindow);
    mMessage1->setTextFormat(Qt::RichText);
    mMessage1->setWordWrap(true);
    mMessage1->setOpenExternalLinks(true);
    mMessage1->setTextInteractionFlags(Qt::TextBrowserInteraction);
    mMessage2 = new QLabel(mWindow);
    mMessage2->setTextFormat(Qt::PlainText);
    mMessage2->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), mWindow);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &NVTimeMachineController::timeMachineOK);
    auto* texts = new QVBoxLayout;
    texts->addWidget(mMessage1);
    texts->addWidget(mMessage2);
    texts->addWidget(ok, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(mWindow);
    layout->addWidget(mIconView, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    mWindow->resize(520, 300);
}

void NVTimeMachineController::timeMachineOK() {
    // The main window may have taken the sheet with it. accept hides the dialog without deleting
    // it, so the next loadNib uses it again.
    if (mWindow)
        mWindow->accept();
}
