/*
 * Shows the failure notice and passes calls about the error report on to a separate form window
 * that it creates. Clicks are re-emitted as signals, and even the Close button only emits one: the
 * notice goes away when the receiver calls closeNotice. Both windows are reused, so their texts
 * are set again each time before they are shown.
 */
#include "BackupFailureWindow.h"

#include "ErrorReportWindow.h"
#include "HyperlinkButton.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

BackupFailureWindow::BackupFailureWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), backupMsgTextField(new QLabel(this)),
      backupFailureReasonTextField(new QLabel(this)),
      viewLogButton(new HyperlinkButton("view the logs?", this)),
      clickHereButton(new HyperlinkButton("click here", this)),
      sendErrorReportButton(new HyperlinkButton("error report", this)),
      closeButton(new QPushButton("Close", this)), sendErrReportWindow(new ErrorReportWindow(this)) {
    setObjectName("backgroundViewMsgWindow");
    // The selector limits the rule to the object name set just above. Without it the background
    // would also apply to the child widgets, and if only one of the two names changed the rule
    // would match nothing.
    setStyleSheet("#backgroundViewMsgWindow { background-color: #f4f1e8; }");
    // Both texts come from the caller in unknown length, so they wrap instead of widening the
    // window.
    backupMsgTextField->setWordWrap(true);
    backupFailureReasonTextField->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(backupMsgTextField);
    auto* links = new QHBoxLayout;
    links->addWidget(new QLabel("To", this));
    links->addWidget(viewLogButton);
    links->addWidget(new QLabel("To open the scheduler,", this));
    links->addWidget(clickHereButton);
    links->addStretch();
    layout->addLayout(links);
    auto* assistance = new QHBoxLayout;
    assistance->addWidget(backupFailureReasonTextField);
    assistance->addWidget(sendErrorReportButton);
    assistance->addStretch();
    layout->addLayout(assistance);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);
    resize(520, 260);
    // Each click is connected straight to a signal of this class. No slot runs here, so without a
    // receiver the buttons do nothing.
    connect(viewLogButton, &QPushButton::clicked, this, &BackupFailureWindow::viewLogFromFailurMessage);
    connect(clickHereButton, &QPushButton::clicked, this, &BackupFailureWindow::viewScheduleDetails);
    connect(sendErrorReportButton, &QPushButton::clicked, this,
            &BackupFailureWindow::sendErorReportFromFailurMessage);
    connect(closeButton, &QPushButton::clicked, this, &BackupFailureWindow::closeErrorMsgWindow);
}

// If the notice is already open, show() changes nothing; raise() and activateWindow() are what
// bring it forward with its new texts.
void BackupFailureWindow::showNotice(const QString& title, const QString& mainText,
                                     const QString& assistanceText) {
    setWindowTitle(title);
    backupMsgTextField->setText(mainText);
    backupFailureReasonTextField->setText(assistanceText);
    show();
    raise();
    activateWindow();
}

// Closing only hides the window, as delete-on-close is not set; showNotice can open the same
// object again.
void BackupFailureWindow::closeNotice() {
    close();
}

// The form is prepared before it is shown, so the user does not see it with the contents of an
// earlier report.
void BackupFailureWindow::showReportForm(const QString& userName, const QString& subject,
                                         const QString& nameLabel) {
    sendErrReportWindow->prepare(userName, subject, nameLabel);
    sendErrReportWindow->show();
    sendErrReportWindow->raise();
    sendErrReportWindow->activateWindow();
}

ErrorReport::Form BackupFailureWindow::reportForm() const {
    return sendErrReportWindow->form();
}

void BackupFailureWindow::setReportSending(bool sending) {
    sendErrReportWindow->setSending(sending);
}

void BackupFailureWindow::closeReportForm() {
    sendErrReportWindow->close();
}

// Blocks the caller in a nested event loop until the user answers. Timers and other events still
// run meanwhile, so the caller's state may have changed on return. The form is the parent, which
// keeps the box over it.
void BackupFailureWindow::alert(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, sendErrReportWindow);
    box.exec();
}
