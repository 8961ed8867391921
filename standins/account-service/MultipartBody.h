#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// A "multipart/form-data" body: its parts by name, each decoded as text (UTF-16 when the part
// starts with a byte-order mark, UTF-8 otherwise). A body without the boundary is no multipart
// body: the daemon's error report may arrive as plain text under a multipart content type.
class MultipartBody {
public:
    // The boundary of a Content-Type header value, nothing when it names none.
    static std::optional<QByteArray> boundaryOf(const QByteArray& contentType);
    // The parts' texts by name; nothing when the body holds no part of that boundary.
    static std::optional<QVariantMap> parts(const QByteArray& body, const QByteArray& boundary);
    static QString text(const QByteArray& data);
};
