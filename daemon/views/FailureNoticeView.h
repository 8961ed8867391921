#pragma once

#include "ErrorReport.h"

#include <QString>

// The seven-day failure notice and its error-report form as the controller sees them. The form's
// fields are what the user typed, read when he sends it; the notice's links and the form's Send
// button reach the controller as calls.
class FailureNoticeView {
public:
    virtual ~FailureNoticeView() = default;

    virtual void showNotice(const QString& title, const QString& mainText, const QString& assistanceText) = 0;
    virtual void closeNotice() = 0;

    // An empty form for the user, with the brand's subject and name label, in front.
    virtual void showReportForm(const QString& userName, const QString& subject,
                                const QString& nameLabel) = 0;
    virtual ErrorReport::Form reportForm() const = 0;
    // While a report is being sent the form shows so and cannot send again.
    virtual void setReportSending(bool sending) = 0;
    virtual void closeReportForm() = 0;
    // A warning about the report (a field to correct, a failed send), over the form.
    virtual void alert(const QString& title, const QString& text) = 0;
};
