/*
 * Lays out the form and moves text in and out of it, without checking or sending anything itself.
 * prepare fills it for a new report, the Send click is passed on as sendErrorReport, and whoever
 * handles that reads the entries with form and reports progress through setSending. prepare should
 * run before the window is shown, since the constructor leaves the progress indicator visible.
 */
#include "ErrorReportWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ErrorReportWindow::ErrorReportWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), sendErrorUserName(new QLabel(this)),
      tessaryUserNameField(new QLineEdit(this)), userEmailIdField(new QLineEdit(this)),
      userContactNumberField(new QLineEdit(this)), troubleTicketNumberField(new QLineEdit(this)),
      subjectField(new QLineEdit(this)), messageTextArea(new QPlainTextEdit(this)),
      sendErrorProgressIndicator(new QProgressBar(this)), sendButton(new QPushButton("Send", this)) {
    auto* fields = new QFormLayout;
    fields->addRow(sendErrorUserName, tessaryUserNameField);
    fields->addRow("E-mail address:", userEmailIdField);
    fields->addRow("Contact number:", userContactNumberField);
    fields->addRow("Trouble ticket number:", troubleTicketNumberField);
    fields->addRow("Subject:", subjectField);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(messageTextArea);
    auto* bottom = new QHBoxLayout;
    // An empty range makes the bar a busy indicator, as there is no measure of how far sending has
    // got.
    sendErrorProgressIndicator->setRange(0, 0);
    sendErrorProgressIndicator->setMaximumWidth(120);
    bottom->addWidget(sendErrorProgressIndicator);
    bottom->addStretch();
    bottom->addWidget(sendButton);
    layout->addLayout(bottom);
    // The name comes from prepare, so the user can see it but not change it.
    tessaryUserNameField->setReadOnly(true);
    setWindowTitle("Send error report");
    connect(sendButton, &QPushButton::clicked, this, &ErrorReportWindow::sendErrorReport);
}

// The window can be used again for another report, so the sending state of the last one is ended
// along with its entries.
void ErrorReportWindow::prepare(const QString& userName, const QString& subject, const QString& nameLabel) {
    setSending(false);
    tessaryUserNameField->setText(userName);
    userEmailIdField->clear();
    userContactNumberField->clear();
    troubleTicketNumberField->clear();
    messageTextArea->clear();
    subjectField->setText(subject);
    sendErrorUserName->setText(nameLabel);
}

ErrorReport::Form ErrorReportWindow::form() const {
    // The values are matched by position and are all strings, so a changed order would still
    // compile but put entries in the wrong members.
    return {tessaryUserNameField->text(),     userEmailIdField->text(), userContactNumberField->text(),
            troubleTicketNumberField->text(), subjectField->text(),     messageTextArea->toPlainText()};
}

void ErrorReportWindow::setSending(bool sending) {
    sendErrorProgressIndicator->setVisible(sending);
    sendButton->setEnabled(!sending);
}
