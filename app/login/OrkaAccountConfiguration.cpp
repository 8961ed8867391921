/*
 * Tells an Orka account's server whether the account uses the default key or a private one, and
 * sorts the reply into configured, refused or no answer. configure() sends one POST whose body
 * comes from formBody(), and waits for it, so it blocks its thread until the reply or the timeout.
 */
#include "OrkaAccountConfiguration.h"

#include "KeyChoice.h"
#include "ServiceQuery.h"
#include "TSLogger.h"

const QString OrkaAccountConfiguration::kNoAnswerAlert =
    QStringLiteral("Encryption could not be configured. Try again.");

namespace {

constexpr int kTimeoutSeconds = 300;
// The part of an unexpected answer a trace line shows; a web page says enough in it.
constexpr qsizetype kTracedAnswer = 200;

} // namespace

QByteArray OrkaAccountConfiguration::formBody(const Account& account, const QString& privateKey) {
    ServiceQuery::Items form{{"uid", account.user}, {"pwd", account.password}};
    // An empty key selects the default type, and "pvtkey" is then not sent at all.
    if (privateKey.isEmpty())
        form << qMakePair(QStringLiteral("enctype"), QStringLiteral("default"));
    else
        form << qMakePair(QStringLiteral("enctype"), QStringLiteral("private"))
             << qMakePair(QStringLiteral("pvtkey"), privateKey);
    return ServiceQuery::formBody(form);
}

OrkaAccountConfiguration::Result OrkaAccountConfiguration::configure(const Account& account,
                                                                     const QString& privateKey) {
    SynchronousWrapper::Request request;
    // The query is left empty: name, password and key travel in the body, not in the address.
    request.url = QUrl(ServiceQuery::url("https", account.quotaServer, "/orka/configureAccount", {}));
    request.method = "POST";
    request.headers = {{"User-Agent", "Norvane For Mac"},
                       {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    request.body = formBody(account, privateKey);
    request.timeoutSeconds = kTimeoutSeconds;
    SynchronousWrapper::Error error;
    const QString answer = QString::fromUtf8(mWrapper.sendSynchronousRequest(request, &error));
    // An empty body counts as no answer even when no error was reported, so Refused means that the
    // server did say something.
    if (!error.isNull() || answer.isEmpty()) {
        TSLogger::logInteractiveTrace(
            QString("The account configuration got no answer: %1 %2").arg(error.domain).arg(error.code));
        return Result::NoAnswer;
    }
    // The confirmation may stand anywhere in the reply, so text around it does no harm.
    if (answer.contains(KeyChoice::kConfiguredReply))
        return Result::Configured;
    // Cut to 200 characters first and then simplified, which turns line breaks into spaces and
    // keeps the trace to one line.
    TSLogger::logInteractiveTrace("The account configuration was refused: " +
                                  answer.left(kTracedAnswer).simplified());
    return Result::Refused;
}
