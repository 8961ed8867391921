#pragma once

#include "SynchronousWrapper.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The worker thread's way to the site: one request at a time through SynchronousWrapper (TLS
// verified, proxy, reply limit), keeping the reply's header fields for the session cookie.
class WMConnection : private SynchronousWrapperDelegate {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    struct Reply {
        QByteArray data;
        Headers headers;
    };

    WMConnection();

    // No data when the request failed, the site answered nothing or an HTML error page.
    Reply send(const SynchronousWrapper::Request& request);
    // Ends the running request; any thread may call.
    void stop();

private:
    void connectionDidReceiveResponse(int statusCode, const Headers& headers) override;
    void connectionDidReceiveData(const QByteArray& data) override;

    SynchronousWrapper mWrapper;
    Reply mReply;
};
