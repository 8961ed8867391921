#pragma once

#include "SynchronousWrapper.h"

#include <QString>
#include <QStringList>

#include <optional>

// The error report that the failure notice's form sends to support: the user's comments with
// the system's five logs, as one multipart part "errorreport" posted to the feedback endpoint.
// The form's checks, the report's text and the request are built here so that a test checks
// them without a window; the controller sends the request on a thread of its own.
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
        // Daemon session, interactive session, interactive trace, daemon trace, monitor trace.
        QStringList logs;
        QString releaseDate;
    };

    // The alert the form shows instead of sending; nothing when the form may be sent.
    static std::optional<QString> validationAlert(const Form& form);
    static QString subjectFor(bool brandA);
    static QString reportText(const Form& form, const Context& context);
    // The part "errorreport" holding the text in UTF-16 (with its byte-order mark).
    static QByteArray multipartBody(const QString& text);
    static SynchronousWrapper::Request request(const QString& serviceHost, const QString& supportAddress,
                                               const Form& form, const QString& text);
};
