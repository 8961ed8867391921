/*
 * Plays the site a polling agent talks to, in three steps over one queue per user and host. check
 * answers whether requests wait and hands out a session, getCommand gives out the first waiting
 * request and keeps its id and command as pending, and postResult accepts a reply only if it fits
 * that pending request. The steps need this order: without a session from check the other two are
 * refused, and without a pending request no reply is accepted. Scripted replies in the same queue
 * can take the place of the computed answers.
 */
#include "WebManagementSite.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Compared letter for letter by isReplyTo, so a reply with other quotes or spacing here is refused
// even though it is equal XML.
const QByteArray kEnvelopeHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><RESULT request_id=\"";

// A scripted answer: a text, or what a site's web server may send instead of the site's texts.
ServiceReply scriptedReply(const QVariant& entry) {
    // A plain string gives an empty map, so neither key is found and the entry itself becomes the
    // text.
    const QVariantMap form = entry.toMap();
    if (form.contains("errorPage")) {
        ServiceReply page = ServiceReply::html(form.value("errorPage").toString().toUtf8());
        page.status = ServiceReply::Status::NotFound;
        return page;
    }
    if (form.contains("bytes"))
        return ServiceReply::text(QByteArray(form.value("bytes").toLongLong(), 'x'));
    return ServiceReply::text(entry.toString().toUtf8());
}

// The body element each command answers with; any command may answer FAILED.
QString bodyElementOf(const QString& command) {
    static const QMap<QString, QString> elements{{"dir", "FILELIST"},
                                                 {"GET_BACKUPSET", "BACKUPSET"},
                                                 {"SET_BACKUPSET", "SET_BACKUPSET"},
                                                 {"GET_SCHEDULEJOB", "SCHEDULE"},
                                                 {"SET_SCHEDULEJOB", "SET_SCHEDULEJOB"},
                                                 {"GET_SESSIONLOGNAMES", "SESSIONLOGLIST"},
                                                 {"GET_SESSIONLOG", "ITEMS"},
                                                 {"SET_MACHINESTATE", "SET_MACHINESTATE"}};
    // An unknown command gives an empty string, which no element name equals, so FAILED is then
    // the one body isReplyTo accepts.
    return elements.value(command);
}

QString newSession() {
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

QString sessionOf(const ServiceRequest& request) {
    for (const QByteArray& part : request.header("cookie").split(';')) {
        const QByteArray field = part.trimmed();
        // Splitting "a=1; CGISESSID=5f" leaves a space before the second field; trimming it lets
        // the prefix match and "5f" come back.
        if (field.startsWith("CGISESSID="))
            return QString::fromLatin1(field.mid(int(qstrlen("CGISESSID="))));
    }
    return QString();
}

// The request's id and command, read as the agent reads them.
QVariantMap pendingOf(const QString& document) {
    // Reading stops at the first XML error and keeps what was found until then; a document without
    // either element gives an empty map, and postChecked accepts no reply to that.
    QXmlStreamReader reader(document);
    QVariantMap pending;
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("REQUEST"))
            pending.insert("request_id", reader.attributes().value("request_id").toString());
        else if (reader.name() == QLatin1String("COMMAND"))
            pending.insert("command", reader.readElementText());
    }
    return pending;
}

// The envelope around the fetched request's id, with one body element of the command's form.
bool isReplyTo(const QString& document, const QVariantMap& pending) {
    static const QRegularExpression head(QRegularExpression::escape(QString::fromLatin1(kEnvelopeHead)) +
                                         "[^\"]*\"><[A-Z]");
    // The pattern could match further in, so the start is checked too; nothing, not even a line
    // break, may follow the closing tag.
    if (!head.match(document).hasMatch() || head.match(document).capturedStart() != 0 ||
        !document.endsWith("</RESULT>"))
        return false;
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("RESULT") ||
        reader.attributes().value("request_id") != pending.value("request_id").toString())
        return false;
    if (!reader.readNextStartElement())
        return false;
    const QString body = reader.name().toString();
    if (body != QLatin1String("FAILED") && body != bodyElementOf(pending.value("command").toString()))
        return false;
    reader.skipCurrentElement();
    // An error after the body element shows only when the reader gets there, so the rest is read
    // before hasError is asked.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

WebManagementSite::WebManagementSite(const ServiceAccounts& accounts) : mAccounts(accounts) {}

bool WebManagementSite::serves(const QString& path) {
    return path == kCheckPath || path == kGetPath || path == kPostPath;
}

// The first failing check decides: a wrong password on a cancelled account is answered with
// kInvalidPassword, not kCancelled. nullopt means the request may go on.
std::optional<ServiceReply> WebManagementSite::refusal(const ServiceRequest& request, Caller* caller) const {
    const ServiceAccounts::Login login =
        mAccounts.logIn(request.value("username"), request.value("password"));
    // Filled before the first return because the callers choose the queue by these two even when
    // the request is refused.
    caller->user = request.value("username").value_or(QString());
    caller->host = request.value("hostname").value_or(QString());
    if (login.outcome == ServiceAccounts::Outcome::MissingParameter || caller->host.isEmpty())
        return ServiceReply::text(kRequestNotValid);
    if (login.outcome == ServiceAccounts::Outcome::UnknownUser)
        return ServiceReply::text(kUnknownUser);
    if (login.outcome == ServiceAccounts::Outcome::WrongPassword)
        return ServiceReply::text(kInvalidPassword);
    if (login.account.state() == StandinAccount::State::Cancelled)
        return ServiceReply::text(kCancelled);
    if (login.account.values().value("webManagementDisabled").toBool())
        return ServiceReply::text(kDisabled);
    const QString host = login.account.values().value("webManagementHost").toString();
    if (!host.isEmpty() && request.pathHost() != host)
        return ServiceReply::text(kWrongHost);
    return std::nullopt;
}

std::optional<ServiceReply> WebManagementSite::sessionRefusal(const ServiceRequest& request,
                                                              const WebManagementQueue& queue) const {
    const QString session = queue.read().value("session").toString();
    // The test for an empty stored session comes first: before a check has stored one, a request
    // without a cookie would otherwise match it, empty against empty.
    if (session.isEmpty() || sessionOf(request) != session)
        return ServiceReply::text(kSessionNotValid);
    return std::nullopt;
}

// Takes the first scripted reply of this kind, so each is given once: from [A, B] one call returns
// A and leaves [B]. nullopt, with the queue untouched, when none is left.
std::optional<ServiceReply> WebManagementSite::scripted(const WebManagementQueue& queue,
                                                        const QString& kind) {
    std::optional<ServiceReply> reply;
    queue.change([&](QVariantMap& values) {
        QVariantMap replies = values.value("replies").toMap();
        QVariantList list = replies.value(kind).toList();
        if (list.isEmpty())
            return false;
        reply = scriptedReply(list.takeFirst());
        replies.insert(kind, list);
        values.insert("replies", replies);
        return true;
    });
    return reply;
}

void WebManagementSite::record(const WebManagementQueue& queue, const QString& kind,
                               const ServiceRequest& request) {
    queue.change([&](QVariantMap& values) {
        QVariantList log = values.value("log").toList();
        log << QVariantMap{{"kind", kind}, {"host", request.pathHost()}};
        values.insert("log", log);
        return true;
    });
}

ServiceReply WebManagementSite::check(const ServiceRequest& request) const {
    Caller caller;
    const std::optional<ServiceReply> refused = refusal(request, &caller);
    const WebManagementQueue queue(mAccounts.storage(), caller.user, caller.host);
    // Refused requests are logged as well, provided they name a user and a host, which the queue
    // is chosen by.
    if (!caller.user.isEmpty() && !caller.host.isEmpty())
        record(queue, WebManagementQueue::kCheck, request);
    // A scripted reply wins even over a refusal, and no session is then made.
    if (auto reply = scripted(queue, WebManagementQueue::kCheck))
        return *reply;
    if (refused)
        return *refused;
    QString session;
    queue.change([&](QVariantMap& values) {
        if (values.value("requests").toList().isEmpty())
            return false;
        // Each check that gets this far replaces the session, so the cookie of an earlier one
        // stops working.
        session = newSession();
        values.insert("session", session);
        return true;
    });
    if (session.isEmpty())
        return ServiceReply::text("No");
    ServiceReply reply = ServiceReply::text("Yes");
    reply.headers.append({"Set-Cookie", "CGISESSID=" + session.toLatin1() + "; path=/"});
    return reply;
}

ServiceReply WebManagementSite::getCommand(const ServiceRequest& request) const {
    Caller caller;
    const std::optional<ServiceReply> refused = refusal(request, &caller);
    const WebManagementQueue queue(mAccounts.storage(), caller.user, caller.host);
    if (!caller.user.isEmpty() && !caller.host.isEmpty())
        record(queue, WebManagementQueue::kGet, request);
    if (auto reply = scripted(queue, WebManagementQueue::kGet))
        return *reply;
    if (refused)
        return *refused;
    if (auto noSession = sessionRefusal(request, queue))
        return *noSession;
    QString document;
    queue.change([&](QVariantMap& values) {
        QVariantList requests = values.value("requests").toList();
        if (requests.isEmpty())
            return false;
        document = requests.takeFirst().toString();
        values.insert("requests", requests);
        // Stored in the same change that removes the request; a further getCommand overwrites it,
        // after which a reply to the earlier request is judged against the newer one.
        values.insert("pending", pendingOf(document));
        return true;
    });
    if (document.isEmpty())
        return ServiceReply::text(kNothingWaits);
    return ServiceReply::xml(document.toUtf8());
}

ServiceReply WebManagementSite::postResult(const ServiceRequest& request) const {
    // Tested before anything else, so such a post leaves no trace in the log or among the posts.
    if (!request.hasFormBody())
        return ServiceReply::text(kRequestNotValid);
    Caller caller;
    const std::optional<ServiceReply> refused = refusal(request, &caller);
    const WebManagementQueue queue(mAccounts.storage(), caller.user, caller.host);
    if (!caller.user.isEmpty() && !caller.host.isEmpty())
        record(queue, WebManagementQueue::kPost, request);
    // Unlike in the other two steps, refusal and session come before a scripted reply, which is
    // thus not used up by a refused post.
    if (refused)
        return *refused;
    if (auto noSession = sessionRefusal(request, queue))
        return *noSession;
    return postChecked(request, queue);
}

ServiceReply WebManagementSite::postChecked(const ServiceRequest& request, const WebManagementQueue& queue) {
    bool lengthMatches = false;
    // A missing or unreadable header fails the conversion, and a length that differs from the
    // body's byte count fails the comparison; both bar the reply.
    const qint64 length = request.header("content-length").trimmed().toLongLong(&lengthMatches);
    lengthMatches = lengthMatches && length == request.body().size();
    const std::optional<QString> document = request.value("xmldata");
    const std::optional<ServiceReply> scriptedReply = scripted(queue, WebManagementQueue::kPost);
    bool accepted = false;
    queue.change([&](QVariantMap& values) {
        const QVariantMap pending = values.value("pending").toMap();
        // A scripted reply also bars acceptance, so the pending request stays and can be answered
        // by a later post; document is tested before it is dereferenced.
        accepted = !scriptedReply && lengthMatches && document && !pending.isEmpty() &&
                   isReplyTo(*document, pending);
        QVariantList posts = values.value("posts").toList();
        posts << QVariantMap{{"username", request.value("username").value_or(QString())},
                             {"hostname", request.value("hostname").value_or(QString())},
                             {"xmldata", document.value_or(QString())},
                             {"request_id", pending.value("request_id")},
                             {"command", pending.value("command")},
                             {"accepted", accepted}};
        values.insert("posts", posts);
        // Only an accepted reply settles the request: the same reply posted again finds no pending
        // request and is refused.
        if (accepted)
            values.remove("pending");
        return true;
    });
    if (scriptedReply)
        return *scriptedReply;
    return ServiceReply::text(accepted ? "Success" : kRequestNotValid);
}
