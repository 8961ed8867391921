/*
 * Sends one share request and reduces its outcome to a flag and the text to show the user.
 */
#include "ShareJob.h"

#include "ServiceQuery.h"
#include "ServiceRequestJob.h"
#include "TSLogger.h"

ShareJob::ShareJob(const ShareRequest::Account& account, const ShareRequest::Form& form, QObject* parent)
    : QObject(parent), mAccount(account), mForm(form), mRequest(new ServiceRequestJob(this)) {
    connect(mRequest, &ServiceRequestJob::answered, this,
            [this](const QByteArray&, const SynchronousWrapper::Error& error) {
                // A reply the service gave, even an empty one, means the request reached it.
                const bool sent = error.isNull() || error.domain == SynchronousWrapper::kReplyErrorDomain;
                // The share address carries the account's password and the share password in its
                // query, so the error text goes through withoutQueries() before it is logged.
                if (!sent)
                    TSLogger::logInteractiveTrace("Unable to share. Reason: " +
                                                  ServiceQuery::withoutQueries(error.localizedDescription));
                // The alert is filled in either way, so a receiver can show it without looking at
                // the flag.
                emit finished({sent, sent ? ShareRequest::kSent : ShareRequest::kNotSent});
            });
}

void ShareJob::start() {
    mRequest->start(ShareRequest::request(mAccount, mForm));
}

void ShareJob::cancel() {
    mRequest->stop();
}
