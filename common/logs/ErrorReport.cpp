/*
 * Checks a feedback form, composes the report text from the form, the system details and the logs,
 * and builds the HTTP request that carries it. reportText() makes the text that the caller then
 * passes either to request(), which sends it as a multipart body in UTF-16, or to formRequest(),
 * which sends it as a field of a URL-encoded form. Nothing is sent here, and neither request runs
 * validationAlert(), so the caller has to ask it first.
 */
#include "ErrorReport.h"

#include "ServiceQuery.h"
#include "TSUtility.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QUrl>

#include <algorithm>

// Returns the first problem found, in the order address missing, address invalid, message missing,
// and none when the form may go out. Blanks are trimmed for the tests alone; the form is left as
// it is.
std::optional<QString> ErrorReport::validationAlert(const Form& form) {
    if (form.email.trimmed().isEmpty())
        return QStringLiteral("Enter an email address ");
    if (!TSUtility::isEmailID(form.email.trimmed()))
        return QStringLiteral("Provide a valid email address");
    if (form.message.trimmed().isEmpty())
        return QStringLiteral("Enter your feedback/query.");
    return std::nullopt;
}

QString ErrorReport::subjectFor(bool brandA) {
    return brandA ? QStringLiteral("Norvane for Mac user feedback")
                  : QStringLiteral("Tessary for Mac user feedback");
}

// The version set on the application wins; the one compiled in serves a program that set none.
QString ErrorReport::programVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(NORVANE_VERSION) : version;
}

QString ErrorReport::reportText(const Form& form, const Context& context) {
    QString text;
    text += QString(context.brandA ? "<<< USER FEEDBACK FROM NORVANE FOR MAC version %1 >>>\n"
                                   : "<<< USER FEEDBACK FROM TESSARY FOR MAC version %1 >>>\n")
                .arg(context.version);
    text += QString("User's Operating System: %1 \n").arg(context.systemName);
    text += QString("OS Version: %1\n").arg(context.systemVersion);
    // Three cases: no value means it is not known and the line is left out, otherwise the value
    // chooses between proxy and direct.
    if (context.viaProxy)
        text += QString("Does the user connect through a proxy server? %1\n")
                    .arg(*context.viaProxy ? "Connected via Proxy server" : "Direct (No Proxy Server)");
    // A label given in the context wins over the brand's default.
    const QString label = !context.accountLabel.isEmpty() ? context.accountLabel
                          : context.brandA                ? QStringLiteral("Norvane for Mac Username:")
                                                          : QStringLiteral("Tessary for Mac Username:");
    // Both places are filled in one pass, so a "%2" within the label would not be replaced by the
    // user name.
    text += QString("%1 %2 \n").arg(label, form.userName);
    // The two lines appear together or not at all. The values are printed without decimals, and a
    // negative used space is shown as 0.
    if (context.totalQuota && context.usedQuota) {
        text += QString("User's Quota: %1 MB\n").arg(*context.totalQuota, 0, 'f', 0);
        text += QString("User's Used Space: %1 MB\n").arg(std::max(0.0, *context.usedQuota), 0, 'f', 0);
    }
    text += QString("User's e-mail address: (%1) \n").arg(form.email);
    text += QString("User's Contact Phone Number: (%1) \n").arg(form.phone);
    text += QString("TroubleTicketNumber(if any) : (%1) \n").arg(form.ticket);
    // Joined with plus rather than through arg(), so a "%1" typed by the user stays as written.
    text += "\nUser 's technical issues/comments/suggestions:\n\n" + form.message + "\n";
    // Headings and logs are paired by position, so context.logs must follow this order. A log that
    // is not available needs an empty entry, or those behind it appear under the wrong headings.
    const char* headings[] = {"-------------- Daemon Session Log ----------\n",
                              "-------------- Interactive Session Log ----------\n",
                              "-------------- Interactive Trace Log ----------\n",
                              "-------------- Daemon Trace Log ----------\n",
                              "-------------- Monitor Trace Log ----------\n",
                              "-------------- Web Management Log ----------\n"};
    // Bounded by the six headings: a seventh log is left out, and with four logs the last two
    // sections are missing.
    const qsizetype logs = std::min<qsizetype>(context.logs.size(), 6);
    // The logs are most of the report: each is copied once, into room made for all of them.
    qsizetype length = text.size() + 200;
    // The 60 covers the heading and three line ends: the longest heading has 50 characters, so 53
    // are used. The 200 above is for the closing lines, which take 113 besides the date.
    for (qsizetype index = 0; index < logs; ++index)
        length += context.logs.at(index).size() + 60;
    text.reserve(length);
    for (qsizetype index = 0; index < logs; ++index) {
        text += u'\n';
        text += QLatin1String(headings[index]);
        text += u'\n';
        text += context.logs.at(index);
        text += u'\n';
    }
    text += QString("Release Date : %1").arg(context.releaseDate) + "\n" + QString(96, '*') + "\n";
    return text;
}

QByteArray ErrorReport::multipartBody(const QString& text) {
    // The text goes out in UTF-16 while the lines around it are ASCII; the byte order mark tells
    // the receiver the order of the bytes.
    QStringEncoder utf16(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
    const QByteArray boundary(kBoundary);
    // The empty line ends the headers of the part; without it the text would be taken for more
    // headers.
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"errorreport\"\r\n\r\n";
    body += QByteArray(utf16.encode(text));
    // This line break belongs to the boundary, not to the text, and the two hyphens at the end
    // mark the last part.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

SynchronousWrapper::Request ErrorReport::request(const QString& serviceHost, const QString& supportAddress,
                                                 const Form& form, const QString& text) {
    SynchronousWrapper::Request request;
    // Encoded one by one before joining, so that a "&" or "=" within a value cannot split the
    // query: "R&D" becomes "R%26D".
    const QByteArray query = "EMAIL=" + QUrl::toPercentEncoding(supportAddress) +
                             "&SUBJECT=" + QUrl::toPercentEncoding(form.subject) +
                             "&user_email=" + QUrl::toPercentEncoding(form.email);
    // Taken as already encoded, so the percent signs are not encoded again. In strict mode a
    // malformed address gives an invalid URL instead of a corrected one.
    const QUrl url = QUrl::fromEncoded("https://" + serviceHost.toUtf8() + "/cgi-bin/Notify_unicode?" + query,
                                       QUrl::StrictMode);
    request.url = url;
    request.method = "POST";
    // The boundary named here must be the one multipartBody() writes, or the receiver cannot find
    // the part; both use kBoundary.
    request.headers = {{"Content-Type", QByteArray("multipart/form-data; boundary=") + kBoundary},
                       {"User-Agent", "Norvane  For Mac"}};
    request.body = multipartBody(text);
    request.timeoutSeconds = 900;
    return request;
}

// The same fields that request() puts into the query, with the report text added as CONTENT, so
// that the whole message travels in the body.
QByteArray ErrorReport::formBody(const QString& supportAddress, const Form& form, const QString& text) {
    return ServiceQuery::formBody({{"EMAIL", supportAddress},
                                   {"SUBJECT", form.subject},
                                   {"CONTENT", text},
                                   {"user_email", form.email}});
}

// The counterpart of request() with an address free of parameters. The brand chooses the
// User-Agent alone: the subject is taken from the form, so the caller must have set one that fits.
SynchronousWrapper::Request ErrorReport::formRequest(const QString& serviceHost,
                                                     const QString& supportAddress, const Form& form,
                                                     const QString& text, bool brandA) {
    SynchronousWrapper::Request request;
    request.url = QUrl("https://" + serviceHost + "/cgi-bin/Notify_unicode");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"User-Agent", brandA ? "Norvane For Mac" : "Tessary For Mac"}};
    request.body = formBody(supportAddress, form, text);
    request.timeoutSeconds = 900;
    return request;
}
