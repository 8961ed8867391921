#pragma once

#include "ShareRequest.h"

#include <QObject>

class ServiceRequestJob;

// One share by e-mail link as a job: start() posts the request off the window's thread and
// finished() tells once whether it went out. The service's reply is not read; only a request that
// never reached it fails, and then the sheet says the link was not sent, rather than closing as
// if it had been.
class ShareJob : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool sent = false;
        QString alert;
    };

    ShareJob(const ShareRequest::Account& account, const ShareRequest::Form& form, QObject* parent = nullptr);

    void start();
    void cancel();

signals:
    void finished(const ShareJob::Result& result);

private:
    ShareRequest::Account mAccount;
    ShareRequest::Form mForm;
    ServiceRequestJob* mRequest = nullptr;
};
