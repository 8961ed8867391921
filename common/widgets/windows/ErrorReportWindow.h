#pragma once

#include "ErrorReport.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The error-report form (of the daemon's failure notice and of the monitor's menu): the user's name, e-mail
// address, phone and ticket number, the subject and the message. Its Send button only asks the controller,
// which checks the form (ErrorReport) and sends it.
class ErrorReportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ErrorReportWindow(QWidget* parent = nullptr);

    // An empty form for the user, with the brand's subject and name label.
    void prepare(const QString& userName, const QString& subject, const QString& nameLabel);
    ErrorReport::Form form() const;
    // While a report is being sent: the indicator runs and Send is disabled.
    void setSending(bool sending);

    QLabel* const sendErrorUserName;
    QLineEdit* const tessaryUserNameField;
    QLineEdit* const userEmailIdField;
    QLineEdit* const userContactNumberField;
    QLineEdit* const troubleTicketNumberField;
    QLineEdit* const subjectField;
    QPlainTextEdit* const messageTextArea;
    QProgressBar* const sendErrorProgressIndicator;
    QPushButton* const sendButton;

signals:
    void sendErrorReport();
};
