/*
 * Checks mail and feedback posts and records the accepted ones instead of sending them. Both
 * endpoints decode the fields, check the addresses, add the fields to a base record of path and
 * headers, and reply with success only after MailRecorder has returned a file path. A refusal is a
 * bad request with a "FAILURE:" line and leaves no record.
 */
#include "NotificationHandler.h"

#include "MultipartBody.h"
#include "PropertyList.h"

namespace {

bool validAddresses(const QString& addresses) {
    const QStringList list = addresses.split(',', Qt::SkipEmptyParts);
    if (list.isEmpty())
        return false;
    for (const QString& address : list) {
        const QString trimmed = address.trimmed();
        if (!trimmed.contains('@') || trimmed.startsWith('@') || trimmed.endsWith('@') ||
            trimmed.contains('\n'))
            return false;
    }
    return true;
}

QVariantMap baseRecord(const ServiceRequest& request) {
    return {{"path", request.path()},
            {"userAgent", QString::fromUtf8(request.header("user-agent"))},
            {"contentType", QString::fromUtf8(request.header("content-type"))}};
}

ServiceReply refused(const QByteArray& reason) {
    return {"FAILURE: " + reason + "\n", "text/plain; charset=utf-8", ServiceReply::Status::BadRequest};
}

} // namespace

NotificationHandler::NotificationHandler(const StandinStorage& storage)
    : mStorage(storage), mRecorder(storage) {}

// The file is read for every accepted report, so a changed "Reply" takes effect with the next one.
// A value other than "html" or "empty" gives the plain line.
ServiceReply NotificationHandler::feedbackAccepted() const {
    const QString reply =
        PropertyList::readDictionary(mStorage.root() + "/feedback.plist").value("Reply").toString();
    if (reply == QLatin1String("html"))
        return ServiceReply::html("<html><head><title>Feedback</title></head>"
                                  "<body><p>Thank you for your feedback.</p></body></html>\n");
    if (reply == QLatin1String("empty"))
        return ServiceReply::text(QByteArray());
    return ServiceReply::text("Feedback sent successfully\n");
}

ServiceReply NotificationHandler::notifyEmail(const ServiceRequest& request) const {
    if (!request.hasFormBody())
        return refused("expected a form post");
    QVariantMap fields;
    for (const QByteArray& name : {QByteArray("EMAIL"), QByteArray("SUBJECT"), QByteArray("CONTENT")}) {
        const std::optional<QByteArray> raw = request.form().raw(name);
        // Only an absent field is refused here; an empty "SUBJECT" or "CONTENT" passes.
        if (!raw)
            return refused("missing parameter " + name);
        fields.insert(QString::fromLatin1(name), FormFields::percentDecoded(*raw));
    }
    if (!validAddresses(fields.value("EMAIL").toString()))
        return refused("invalid address");
    QVariantMap mail = baseRecord(request);
    mail.insert("fields", fields);
    if (mRecorder.record(mail).isEmpty())
        return refused("could not record the mail");
    return ServiceReply::text("Mail sent successfully\n");
}

// Query fields go in first and form fields second, so a name sent in both keeps the form's value.
ServiceReply NotificationHandler::notifyUnicode(const ServiceRequest& request) const {
    QVariantMap fields;
    for (const auto& [name, raw] : request.query().pairs())
        fields.insert(FormFields::percentDecoded(name), FormFields::percentDecoded(raw));
    // The feedback form is read as a form decoder reads it, so a value sent without its escapes
    // ("+", "%41") arrives changed, as it would at the service.
    for (const auto& [name, raw] : request.form().pairs())
        fields.insert(FormFields::formDecoded(name), FormFields::formDecoded(raw));
    if (!fields.contains("EMAIL") || !fields.contains("SUBJECT"))
        return refused("missing parameter");
    if (!validAddresses(fields.value("EMAIL").toString()))
        return refused("invalid address");

    QVariantMap report = baseRecord(request);
    if (!request.hasFormBody()) {
        const std::optional<QByteArray> boundary = MultipartBody::boundaryOf(request.header("content-type"));
        // A multipart content type does not prove a multipart body. When the boundary is missing
        // or does not occur in the body, the whole body is kept as text.
        const std::optional<QVariantMap> parts =
            boundary ? MultipartBody::parts(request.body(), *boundary) : std::nullopt;
        if (parts)
            report.insert("parts", *parts);
        else
            report.insert("text", MultipartBody::text(request.body()));
    }
    // The report may come as parts, as a text body that is not empty, or as a "CONTENT" field. A
    // form post gets neither "parts" nor "text" above, so for it "CONTENT" is required.
    const bool hasReport =
        report.contains("parts") || !report.value("text").toString().isEmpty() || fields.contains("CONTENT");
    if (!hasReport)
        return refused("missing report");
    report.insert("fields", fields);
    if (mRecorder.record(report).isEmpty())
        return refused("could not record the report");
    return feedbackAccepted();
}
