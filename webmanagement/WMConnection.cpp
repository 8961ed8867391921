/*
 * Turns the wrapper's callbacks, which fill mReply while ConnectRequest runs, into a plain return
 * value.
 */
#include "WMConnection.h"

WMConnection::WMConnection() : mWrapper(this) {}

WMConnection::Reply WMConnection::send(const SynchronousWrapper::Request& request) {
    mReply = {};
    SynchronousWrapper::Error error;
    mWrapper.ConnectRequest(request, &error);
    // A failure may come after part of the body; the headers stay.
    if (!error.isNull())
        mReply.data.clear();
    return mReply;
}

void WMConnection::stop() {
    mWrapper.stop();
}

void WMConnection::connectionDidReceiveResponse(int, const Headers& headers) {
    mReply.headers = headers;
}

void WMConnection::connectionDidReceiveData(const QByteArray& data) {
    mReply.data += data;
}
