/*
 * Reduces an HTTP request to the path, method, headers and parsed fields that endpoints query. The
 * constructor does the parsing for fromHttp() and for direct callers alike, and field values stay
 * encoded until value() decodes them.
 */
#include "ServiceRequest.h"

#include <QHttpServerRequest>
#include <QUrl>

ServiceRequest::ServiceRequest(const QString& path, Method method, const QByteArray& rawQuery,
                               const QByteArray& body, const QHash<QByteArray, QByteArray>& headers)
    : mPath(path), mMethod(method), mBody(body), mQuery(FormFields::parse(rawQuery)) {
    // The headers must be stored, in lower case, before hasFormBody() looks up the content type
    // among them.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        mHeaders.insert(it.key().toLower(), it.value());
    if (hasFormBody())
        mForm = FormFields::parse(mBody);
}

ServiceRequest ServiceRequest::fromHttp(const QHttpServerRequest& request) {
    Method method = Method::Other;
    if (request.method() == QHttpServerRequest::Method::Get)
        method = Method::Get;
    else if (request.method() == QHttpServerRequest::Method::Post)
        method = Method::Post;
    QHash<QByteArray, QByteArray> headers;
    // When a header name is repeated, the last value replaces the earlier ones.
    for (const auto& [name, value] : request.headers())
        headers.insert(name, value);
    const QUrl url = request.url();
    // The path is decoded here, but the query keeps its escapes so that an escaped "&" inside a
    // value is not taken for a separator.
    return ServiceRequest(url.path(QUrl::FullyDecoded), method, url.query(QUrl::FullyEncoded).toUtf8(),
                          request.body(), headers);
}

std::optional<ServiceRequest> ServiceRequest::withoutHostFolder() const {
    const qsizetype end = mPath.indexOf('/', 1);
    // For "/h1/a/b" the second slash is at 3, giving host "h1" and path "/a/b". An index of 1 or
    // less means an empty first folder ("//a") or no second slash (-1).
    if (!mPath.startsWith('/') || end <= 1)
        return std::nullopt;
    ServiceRequest request = *this;
    request.mPathHost = mPath.mid(1, end - 1);
    request.mPath = mPath.mid(end);
    return request;
}

QByteArray ServiceRequest::header(const QByteArray& name) const {
    return mHeaders.value(name.toLower());
}

QString ServiceRequest::host() const {
    const QString host = QString::fromUtf8(header("host"));
    const QUrl url("http://" + host);
    return url.isValid() ? url.host() : QString();
}

bool ServiceRequest::hasFormBody() const {
    // Matching only the beginning lets a parameter such as a charset follow the type.
    return mMethod == Method::Post &&
           header("content-type").trimmed().toLower().startsWith("application/x-www-form-urlencoded");
}

std::optional<QByteArray> ServiceRequest::raw(const QByteArray& key) const {
    // A field found in the query hides one of the same name in the body.
    if (auto value = mQuery.raw(key))
        return value;
    return mForm.raw(key);
}

std::optional<QString> ServiceRequest::value(const QByteArray& key) const {
    if (auto value = raw(key))
        return FormFields::percentDecoded(*value);
    return std::nullopt;
}
