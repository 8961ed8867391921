/*
 * Asks a server for a user's contacts and turns the reply into a list of e-mail addresses. start()
 * builds the address from the values given at construction and passes it to the inner request job,
 * whose answer leads to finished(). Parsing and address building are static and use no state of
 * the object.
 */
#include "ContactListJob.h"

#include "ServiceQuery.h"
#include "ServiceRequestJob.h"
#include "TSLogger.h"
#include "TSUtility.h"

ContactListJob::ContactListJob(const QString& server, const QString& user, bool brandA, QObject* parent)
    : QObject(parent), mServer(server), mUser(user), mBrandA(brandA), mRequest(new ServiceRequestJob(this)) {
    connect(mRequest, &ServiceRequestJob::answered, this,
            [this](const QByteArray& reply, const SynchronousWrapper::Error& error) {
                // An error is only logged; the receiver gets an empty list and cannot tell it from
                // a reply without contacts.
                if (!error.isNull())
                    TSLogger::logInteractiveTrace("Unable to fetch the contact list: " +
                                                  error.localizedDescription);
                emit finished(error.isNull() ? contactsOfReply(reply) : QStringList());
            });
}

QString ContactListJob::url(const QString& server, const QString& user, bool brandA) {
    return ServiceQuery::url("https", server,
                             brandA ? QStringLiteral("/norvanee/jsp/NorvaneGetContactList.jsp")
                                    : QStringLiteral("/ziroderi/jsp/TessaryGetContactList.jsp"),
                             {{"user", user}});
}

QStringList ContactListJob::contactsOfReply(const QByteArray& reply) {
    const QString text = QString::fromUtf8(reply);
    // A web page in place of the list (a log-in or error page) holds no contacts, whatever "@" it shows.
    if (text.trimmed().startsWith('<'))
        return {};
    QStringList contacts;
    for (const QString& piece : text.split(';')) {
        const QString address = piece.trimmed();
        if (address.contains('@') && TSUtility::isEmailID(address))
            contacts << address;
    }
    return contacts;
}

void ContactListJob::start() {
    SynchronousWrapper::Request request;
    request.url = QUrl(url(mServer, mUser, mBrandA));
    mRequest->start(request);
}

void ContactListJob::cancel() {
    mRequest->stop();
}
