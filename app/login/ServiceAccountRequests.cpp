/*
 * Builds the URL of each account question and passes it to send, which blocks until the one shared
 * wrapper returns and folds the outcome into a Reply. The brand picks the script, and for the
 * e-mail lookup the scheme and host too.
 */
#include "ServiceAccountRequests.h"

#include "ServiceQuery.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

AccountRequests::Reply ServiceAccountRequests::send(const QString& url) {
    SynchronousWrapper::Request request;
    request.url = QUrl(url);
    SynchronousWrapper::Error error;
    Reply reply;
    reply.body = mWrapper.sendSynchronousRequest(request, &error);
    reply.failed = !error.isNull();
    if (reply.failed) {
        // Drops whatever arrived before the failure, so that a caller cannot parse part of an
        // answer as account data.
        reply.body.clear();
        TSLogger::logInteractiveTrace(QString("Account service request failed: %1 (%2 %3)")
                                          .arg(ServiceQuery::withoutQueries(url), error.domain)
                                          .arg(error.code));
    }
    return reply;
}

AccountRequests::Reply ServiceAccountRequests::accountDetails(const QString& user, const QString& password) {
    const QString script = mBrandA ? QStringLiteral("/cgi-bin/get_norvane_orka_details_xml_ip.cgi")
                                   : QStringLiteral("/cgi-bin/get_tswin_orka_details_xml_ip.cgi");
    return send(ServiceQuery::url("https", ServiceQuery::webHost(), script,
                                  {{"username", user}, {"password", password}}));
}

AccountRequests::Reply ServiceAccountRequests::emailAccounts(const QString& address) {
    // Brand A asks the same HTTPS host as accountDetails; the other brand takes its host from the
    // string table.
    if (mBrandA)
        return send(ServiceQuery::url("https", ServiceQuery::webHost(),
                                      "/cgi-bin/norvanee_get_email_tssync_user.cgi", {{"email", address}}));
    return send(ServiceQuery::url("http", TSLocalizedString("AccountServiceHttpHost"),
                                  "/cgi-bin/get_email_user", {{"email", address}}));
}

AccountRequests::Reply ServiceAccountRequests::userStatus(const QString& mainServer, const QString& user) {
    // The host is the caller's, so it must be known before this request can be sent.
    return send(ServiceQuery::url("http", mainServer, "/cgi-bin/get_user_status", {{"user", user}}));
}
