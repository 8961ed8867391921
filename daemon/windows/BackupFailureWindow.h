#pragma once

#include "ErrorReport.h"
#include "FailureNoticeView.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The error-report form of the failure notice: the user's name, e-mail address, phone and
// ticket number, the subject and the message. Its Send button only asks the controller, which
// checks the form (ErrorReport) and sends it.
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

// The failure notice: how many days the scheduled backup has not taken place and why, with links
// to the logs, to the scheduler and to the error report, and its report form. The links and the
// form's Send button only ask the controller.
class BackupFailureWindow : public QWidget, public FailureNoticeView {
    Q_OBJECT
public:
    explicit BackupFailureWindow(QWidget* parent = nullptr);

    void showNotice(const QString& title, const QString& mainText, const QString& assistanceText) override;
    void closeNotice() override;
    void showReportForm(const QString& userName, const QString& subject, const QString& nameLabel) override;
    ErrorReport::Form reportForm() const override;
    void setReportSending(bool sending) override;
    void closeReportForm() override;
    void alert(const QString& title, const QString& text) override;

    QLabel* const backupMsgTextField;
    QLabel* const backupFailureReasonTextField;
    QPushButton* const viewLogButton;
    QPushButton* const clickHereButton;
    QPushButton* const sendErrorReportButton;
    QPushButton* const closeButton;
    ErrorReportWindow* const sendErrReportWindow;

signals:
    void viewLogFromFailurMessage();
    void viewScheduleDetails();
    void sendErorReportFromFailurMessage();
    void closeErrorMsgWindow();
};
