#pragma once

#include "WMCommand.h"
#include "WMConnection.h"
#include "WMSleeper.h"
#include "WMUser.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class ErrorHandler;
class ResourceFilePath;

// One command exchange with the site, on the worker thread: fetch a request document, have its
// command's handler answer it, post the answer, and again while the site accepts the answers.
// A fetch and a post are each tried up to five times, 5 seconds apart, while the error table
// asks for it; a command runs once, however often its answer is posted.
class WMCommandExecuter {
public:
    // 0 working, 1 the answer was accepted, 2 it was not, 3 the fetched document was refused.
    enum State { Working = 0, Accepted = 1, NotAccepted = 2, NotParsed = 3 };
    static constexpr int kTries = 5;

    using HandlerFactory = std::function<std::unique_ptr<WMCommand>(const WMUser&, const WMGetCGIData&)>;

    struct Services {
        const ResourceFilePath& resources;
        const ErrorHandler& errors;
        WMConnection& connection;
        WMSleeper& sleeper;
        // The handlers of the commands; WMCommand::handlerFor unless a test gives others.
        HandlerFactory handlers;
    };

    WMCommandExecuter(const QByteArray& cookie, const WMUser& user, const Services& services);

    int CommandState() const { return mState; }
    void SetCommandState(int state) { mState = state; }
    // State 0, then one fetch (and its post).
    void CheckForCommand();
    int RunGetCGI();
    int RunPostCGI(const QString& document);
    // The handler's whole reply document, or the defined FAILED answer to a command the agent
    // does not know.
    QString PostCGIGetData(const WMGetCGIData& data) const;
    // The post's body with every value escaped.
    static QByteArray postBody(const WMUser& user, const QString& document);

private:
    QList<QPair<QByteArray, QByteArray>> cookieHeaders() const;
    QString host() const;

    QByteArray mCGICookie;
    const WMUser mUserDetail;
    Services mServices;
    int mState = Working;
};
