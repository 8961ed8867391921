/*
 * Turns the share form into recipient lists, refusal texts and a finished POST request, through
 * static functions that keep no state. canShare() tells whether there is a recipient and an item
 * at all, and refusal() then returns the first problem with the addresses or the password.
 * request() joins url(), which puts the account and the options in the query, with body(), which
 * lists the items. Those builders check nothing, so a caller has to run both tests first.
 */
#include "ShareRequest.h"

#include "ServiceQuery.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <algorithm>

const QString ShareRequest::kInvalidAddress = QStringLiteral("Provide a valid email address");
const QString ShareRequest::kPasswordLengthAlert = QStringLiteral(
    "Password must be between 4 and 8 characters\nAllowed characters in password:A-Z, a-z, 0-9");
const QString ShareRequest::kPasswordCharactersAlert =
    QStringLiteral("Allowed characters in password:A-Z, a-z, 0-9");
const QString ShareRequest::kSent = QStringLiteral(
    "An email containing the share link(s) has been sent to the email address specified.\n\nDo "
    "not delete or move the shared file(s)/folder(s).");
const QString ShareRequest::kNotSent =
    QStringLiteral("Unable to send the share link(s). The email was not sent; try again later.");

namespace {

// Only this lower bound is tested in refusal(); the upper one is kept by passwordAsTyped() cutting
// the text.
constexpr int kShortestPassword = 4;

// The ranges are compared by character code, so accented letters and digits of other scripts are
// refused, which isLetterOrNumber() would let through.
bool isPasswordCharacter(QChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '-' || c == '.' || c == '_';
}

QString sharePage(const ShareRequest::Account& account) {
    // brandA is tested first, so isOrka matters only when brandA is false.
    if (account.brandA)
        return QStringLiteral("/norvanee/tssjsp/NVORKAGenerateShareNew.jsp");
    return account.isOrka ? QStringLiteral("/ziroderi/tssjsp/TSSGenerateShareNew.jsp")
                          : QStringLiteral("/ziroderi/jsp/TessaryGenerateShareNew.jsp");
}

// The folder that holds the item, with its trailing "/"; "/" for an item of the root.
QString folderOf(const QString& path) {
    QString trimmed = path;
    // The size test keeps a lone "/" from being cut to nothing. "/docs/work/" becomes "/docs/work"
    // here and gives "/docs/" below.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    // Both a slash at 0, as in "/a.txt", and no slash at all (-1) give the root.
    return slash <= 0 ? QStringLiteral("/") : trimmed.left(slash + 1);
}

QString nameOf(const QString& path) {
    QString trimmed = path;
    // Without this cut the name of "/docs/work/" would be empty instead of "work".
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

} // namespace

QString ShareRequest::passwordAsTyped(const QString& typed, bool* cut) {
    // Ten typed characters leave the first eight and set cut to true; cut is also written when
    // nothing was lost, so the caller need not preset it.
    if (cut)
        *cut = typed.size() > kPasswordLength;
    return typed.left(kPasswordLength);
}

QStringList ShareRequest::addresses(const QString& field) {
    QStringList list;
    // An empty field splits into one empty piece, which is dropped below, so it gives an empty
    // list and not a list with an empty address.
    for (const QString& piece : field.split(',')) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            list << address;
    }
    return list;
}

bool ShareRequest::canShare(const Form& form) {
    return (!addresses(form.to).isEmpty() || !addresses(form.cc).isEmpty()) && !form.items.isEmpty();
}

QString ShareRequest::refusal(const Form& form) {
    const QStringList all = addresses(form.to) + addresses(form.cc);
    // all_of is true for an empty list, so a form without recipients passes here; canShare() is
    // what catches it.
    if (!std::all_of(all.cbegin(), all.cend(), [](const QString& a) { return TSUtility::isEmailID(a); }))
        return kInvalidAddress;
    const QString& password = form.sharePassword;
    // An empty password is accepted; only one of 1 to 3 characters is too short.
    if (!password.isEmpty() && password.size() < kShortestPassword)
        return kPasswordLengthAlert;
    if (!std::all_of(password.cbegin(), password.cend(), isPasswordCharacter))
        return kPasswordCharactersAlert;
    return {};
}

QString ShareRequest::url(const Account& account, const Form& form) {
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return ServiceQuery::url("https", account.server, sharePage(account),
                             {{"username", account.user},
                              {"password", account.password},
                              {"sharepassword", form.sharePassword},
                              {"downloads", form.downloads},
                              {"writeenable", flag(form.writeEnabled)},
                              {"newfile", flag(form.uploadNewFile)},
                              {"imagegallery", flag(form.imageGallery)},
                              {"locking", "0"},
                              {"mailto", addresses(form.to).join(',')},
                              {"mailcc", addresses(form.cc).join(',')},
                              {"validdays", form.validDays}});
}

QByteArray ShareRequest::body(const Form& form) {
    QString body;
    // Each item adds one more resdetails field. "/docs/a.txt" gives the name "a.txt", the folder
    // "/docs/" in encoded form and the flag 1, which marks a file. The three values go into a
    // single arg() call, which replaces all markers in one pass; chained calls would take the
    // "%20" of an encoded name for a marker.
    for (const Item& item : form.items)
        body += QStringLiteral(
                    "&resdetails=<filename>%1</filename><filepath>%2</filepath><fileflag>%3</fileflag>")
                    .arg(tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncodingForKey(
                             nameOf(item.path)),
                         tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncodingForKey(
                             folderOf(item.path)),
                         item.isFolder ? QStringLiteral("0") : QStringLiteral("1"));
    return body.toUtf8();
}

SynchronousWrapper::Request ShareRequest::request(const Account& account, const Form& form) {
    SynchronousWrapper::Request request;
    request.url = QUrl(url(account, form));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = body(form);
    return request;
}
