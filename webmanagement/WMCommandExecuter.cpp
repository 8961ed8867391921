/*
 * Fetches a request document, has it answered and posts the answer, leaving the outcome in mState.
 * RunGetCGI() parses the reply, gets the answer from PostCGIGetData() and hands it to
 * RunPostCGI(). Both loops go round again only when the error lookup sets retry. The calls block
 * their thread while they send and pause.
 */
#include "WMCommandExecuter.h"

#include "ErrorHandler.h"
#include "LogWritter.h"
#include "ResourceFilePath.h"
#include "WMGetCGIParsing.h"
#include "WMSiteHost.h"
#include "tessaryExtension.h"

namespace {

constexpr std::chrono::milliseconds kPause{5000};

void trace(const QString& message, bool flush = true) {
    LogWritter::SharedLogWritter().WriteLogMessage(message, flush);
}

QByteArray escaped(const QString& value) {
    return tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncodingForKey(value).toUtf8();
}

} // namespace

WMCommandExecuter::WMCommandExecuter(const QByteArray& cookie, const WMUser& user, const Services& services)
    : mCGICookie(cookie), mUserDetail(user), mServices(services) {}

void WMCommandExecuter::CheckForCommand() {
    mState = Working;
    RunGetCGI();
}

QString WMCommandExecuter::host() const {
    return WMSiteHost::CGIScripServer(WMSiteHost::serverNameOf(mUserDetail));
}

QList<QPair<QByteArray, QByteArray>> WMCommandExecuter::cookieHeaders() const {
    if (mCGICookie.isEmpty())
        return {};
    return {{"Cookie", "CGISESSID=" + mCGICookie}};
}

int WMCommandExecuter::RunGetCGI() {
    const QString siteHost = host();
    int tries = 0;
    int parsed = 0;
    bool retry = false;
    do {
        // Cleared in each round, so that a wish to retry from an earlier reply does not carry
        // over.
        retry = false;
        SynchronousWrapper::Request request;
        request.url = mServices.resources.GETCGIURL(mUserDetail.UserName(), mUserDetail.Password(),
                                                    mUserDetail.MPCName(), siteHost);
        request.headers = cookieHeaders();
        const WMConnection::Reply reply = mServices.connection.send(request);
        trace(reply.data.isEmpty() ? QStringLiteral("GET request resulted nil")
                                   : QString::fromUtf8(reply.data),
              reply.data.isEmpty());
        WMGetCGIParsing parsing(reply.data);
        parsed = parsing.Parseresult();
        // The command runs in this branch only, and retry stays false here, so the loop ends after
        // it and the command is not run twice. Repeating the post is left to RunPostCGI().
        if (parsed == 1) {
            const WMGetCGIData& data = parsing.ParsedData();
            trace(QString("ReqID = %1 , Command = %2")
                      .arg(data.mRequestDetails.value("request_id"), data.mCommand),
                  false);
            const QString document = PostCGIGetData(data);
            trace(document, false);
            RunPostCGI(document);
        } else {
            int number = 0;
            mServices.errors.LookupErrorMsg(QString::fromUtf8(reply.data), &retry, &number);
        }
        // An empty reply does not leave here even without retry: it is traced and followed by one
        // pause, and then the loop condition ends the loop. With retry set every time, tries runs
        // from 0 to 4 and the fifth pause is the last step.
        if (!retry && !reply.data.isEmpty())
            break;
        trace(QString("GET retry count %1 ").arg(tries));
        ++tries;
        mServices.sleeper.sleep(kPause);
    } while (retry && tries < kTries && !mServices.sleeper.isInterrupted());
    // After a parsed document the state is the one RunPostCGI() left, so it must not be
    // overwritten.
    if (parsed != 1)
        mState = NotParsed;
    return parsed;
}

int WMCommandExecuter::RunPostCGI(const QString& document) {
    const QString siteHost = host();
    // Built once, before the loop, so that each attempt posts the same answer.
    const QByteArray body = postBody(mUserDetail, document);
    int tries = 0;
    bool retry = false;
    do {
        retry = false;
        SynchronousWrapper::Request request;
        request.url = mServices.resources.POSTCGIURL(siteHost);
        request.method = "POST";
        request.headers = cookieHeaders();
        request.headers.append(qMakePair(QByteArray("Content-Type"),
                                         QByteArray("application/x-www-form-urlencoded; charset=UTF-8")));
        request.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size())));
        request.body = body;
        const WMConnection::Reply reply = mServices.connection.send(request);
        // An empty reply leaves mState as it was: still Working on a first attempt after
        // CheckForCommand(), not NotAccepted.
        if (reply.data.isEmpty()) {
            trace("POST request resulted nil");
        } else if (reply.data == "Success") {
            // The whole reply must equal "Success"; with a line break after it, it would count as
            // not accepted.
            mState = Accepted;
        } else {
            // Provisional while retry is set: a later attempt that gets "Success" replaces it.
            mState = NotAccepted;
            int number = 0;
            mServices.errors.LookupErrorMsg(QString::fromUtf8(reply.data), &retry, &number);
        }
        if (!retry && !reply.data.isEmpty())
            break;
        trace(QString("POST retry count %1 ").arg(tries));
        ++tries;
        mServices.sleeper.sleep(kPause);
    } while (retry && tries < kTries && !mServices.sleeper.isInterrupted());
    // The result says nothing about the outcome, which callers read from CommandState().
    return 0;
}

QString WMCommandExecuter::PostCGIGetData(const WMGetCGIData& data) const {
    const HandlerFactory handlers = mServices.handlers ? mServices.handlers : &WMCommand::handlerFor;
    // The handler lives only within this statement, so the references it may keep to the user and
    // the data stay valid.
    if (std::unique_ptr<WMCommand> handler = handlers(mUserDetail, data))
        return handler->PostXMLData();
    trace("No handler for the command " + data.mCommand);
    // An unknown command still yields a document, so RunGetCGI() posts an answer for it too.
    return WMCommand::envelope(data, QStringLiteral("<FAILED>Unknown command</FAILED>"));
}

QByteArray WMCommandExecuter::postBody(const WMUser& user, const QString& document) {
    // Each value is escaped on its own, since a bare "&" or "=" in a password or in the document
    // would start a new field or split one.
    return "username=" + escaped(user.UserName()) + "&password=" + escaped(user.Password()) +
           "&hostname=" + escaped(user.MPCName()) + "&xmldata=" + escaped(document);
}
