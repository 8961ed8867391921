#pragma once

#include "ErrorReport.h"
#include "FailureNoticeView.h"

#include <QWidget>

class QLabel;
class QPushButton;
class ErrorReportWindow;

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
