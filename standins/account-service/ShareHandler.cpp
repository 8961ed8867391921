/*
 * Serves an account's stored contact list and accepts posted shares. The checks in share() run in
 * order, login, item fields, then recipients and item count, and the first failure ends the
 * request, so a share reaches the recorder only when all have passed.
 */
#include "ShareHandler.h"

#include <QRegularExpression>

namespace {

const QByteArray kRefused = "FAILURE";

// Matches the still encoded text and decodes the captured parts afterwards, so an escaped "<" in a
// name cannot be mistaken for a tag. Latin-1 maps each byte to one character and back, which
// leaves the bytes unchanged for the decoder.
std::optional<QVariantMap> itemOf(const QByteArray& raw) {
    static const QRegularExpression form(
        "^<filename>([^<]*)</filename><filepath>([^<]*)</filepath><fileflag>([01])</fileflag>$");
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(raw));
    if (!match.hasMatch())
        return std::nullopt;
    return QVariantMap{{"filename", FormFields::formDecoded(match.captured(1).toLatin1())},
                       {"filepath", FormFields::formDecoded(match.captured(2).toLatin1())},
                       {"fileflag", match.captured(3)}};
}

} // namespace

ShareHandler::ShareHandler(const ServiceAccounts& accounts)
    : mAccounts(accounts), mRecorder(accounts.storage(), QStringLiteral("share")) {}

ServiceReply ShareHandler::contactList(const ServiceRequest& request) const {
    const std::optional<QString> user = request.value("user");
    const std::optional<StandinAccount> account = user ? mAccounts.find(*user) : std::nullopt;
    if (!account)
        return ServiceReply::text(QByteArray());
    const QByteArray reply = account->values().value("contactList").toString().toUtf8();
    // Leading blanks are ignored only for this test; the reply is sent as stored.
    return reply.trimmed().startsWith('<') ? ServiceReply::html(reply) : ServiceReply::text(reply);
}

ServiceReply ShareHandler::share(const ServiceRequest& request) const {
    // The settings travel in the query even though the request is a post.
    const auto queryValue = [&request](const QByteArray& key) -> std::optional<QString> {
        const std::optional<QByteArray> raw = request.query().raw(key);
        return raw ? std::optional<QString>(FormFields::formDecoded(*raw)) : std::nullopt;
    };
    // A missing name or password gives MissingParameter, which is refused below just like a wrong
    // one.
    const ServiceAccounts::Login login = mAccounts.logIn(queryValue("username"), queryValue("password"));
    if (login.outcome != ServiceAccounts::Outcome::LoggedIn)
        return ServiceReply::text(kRefused + ": invalid user\n");
    QVariantMap fields;
    // A name repeated in the query keeps its last value.
    for (const auto& [name, raw] : request.query().pairs())
        fields.insert(FormFields::formDecoded(name), FormFields::formDecoded(raw));
    QVariantList items;
    // The body is parsed here directly because form() stays empty unless the content type
    // announces a form. One field of another name, or one malformed item, refuses the whole share.
    for (const auto& [name, raw] : FormFields::parse(request.body()).pairs()) {
        const std::optional<QVariantMap> item = name == "resdetails" ? itemOf(raw) : std::nullopt;
        if (!item)
            return ServiceReply::text(kRefused + ": malformed item\n");
        items << *item;
    }
    // Either "mailto" or "mailcc" is enough; the share is refused only when both are empty or
    // missing.
    if (items.isEmpty() ||
        (fields.value("mailto").toString().isEmpty() && fields.value("mailcc").toString().isEmpty()))
        return ServiceReply::text(kRefused + ": nothing to share\n");
    const QVariantMap record{{"path", request.path()}, {"fields", fields}, {"items", items}};
    // An empty result counts as a failed recording, so "SUCCESS" is sent only after the share has
    // been recorded.
    if (mRecorder.record(record).isEmpty())
        return ServiceReply::text(kRefused + ": could not record the share\n");
    return ServiceReply::text("SUCCESS\n");
}
