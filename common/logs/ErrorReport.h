#pragma once

#include "SynchronousWrapper.h"

#include <QString>
#include <QStringList>

#include <optional>

// The error report that a form sends to support: the user's comments with the system's logs. The
// daemon's failure notice posts it with five logs as one multipart part "errorreport"; the
// monitor's menu form posts it with the proxy line and six logs as the form field CONTENT. The
// form's checks, the report's text and the requests are built here so that a test checks them
// without a window; the controllers send the request on a thread of their own.
class ErrorReport {
public:
    static constexpr const char* kBoundary = "0xDlIjInVeXcJmZ";

    struct Form {
        QString userName;
        QString email;
        QString phone;
        QString ticket;
        QString subject;
        QString message;
    };

    struct Context {
        bool brandA = true;
        QString version;
        QString systemName;
        QString systemVersion;
        // Megabytes, from the user's details file when there is one.
        std::optional<double> totalQuota;
        std::optional<double> usedQuota;
        // Whether the user goes through a proxy server; the daemon's report leaves the line out.
        std::optional<bool> viaProxy;
        // Daemon session, interactive session, interactive trace, daemon trace, monitor trace and,
        // in the monitor's report, web management; as many sections as logs.
        QStringList logs;
        QString releaseDate;
        // The label of the account line; empty for the brand's "... for Mac Username:".
        QString accountLabel;
    };

    // The alert the form shows instead of sending; nothing when the form may be sent.
    static std::optional<QString> validationAlert(const Form& form);
    static QString subjectFor(bool brandA);
    // The program's version as the report names it: the application's, else the build's.
    static QString programVersion();
    static QString reportText(const Form& form, const Context& context);
    // The part "errorreport" holding the text in UTF-16 (with its byte-order mark).
    static QByteArray multipartBody(const QString& text);
    static SynchronousWrapper::Request request(const QString& serviceHost, const QString& supportAddress,
                                               const Form& form, const QString& text);
    // The monitor's form post: EMAIL, SUBJECT, CONTENT and user_email, every value encoded.
    static QByteArray formBody(const QString& supportAddress, const Form& form, const QString& text);
    static SynchronousWrapper::Request formRequest(const QString& serviceHost, const QString& supportAddress,
                                                   const Form& form, const QString& text, bool brandA);
};
