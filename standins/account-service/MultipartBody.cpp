/*
 * Takes a multipart body apart in two steps: boundaryOf() finds the boundary in the content type,
 * and parts() uses it to cut the body and decode each named part through text(). Both return
 * nothing when the input is not multipart, which lets the caller fall back to plain text.
 */
#include "MultipartBody.h"

#include <QRegularExpression>
#include <QStringDecoder>

std::optional<QByteArray> MultipartBody::boundaryOf(const QByteArray& contentType) {
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("boundary=")) {
            QByteArray boundary = trimmed.mid(9);
            // The header may quote the boundary, but the quotes are not part of the delimiter in
            // the body.
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
            if (!boundary.isEmpty())
                return boundary;
        }
    }
    return std::nullopt;
}

QString MultipartBody::text(const QByteArray& data) {
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data);
    // Without a byte-order mark no encoding is detected, and the data is read as UTF-8.
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(data);
    }
    return QString::fromUtf8(data);
}

std::optional<QVariantMap> MultipartBody::parts(const QByteArray& body, const QByteArray& boundary) {
    const QByteArray delimiter = "--" + boundary;
    if (!body.contains(delimiter))
        return std::nullopt;
    QVariantMap parts;
    static const QRegularExpression nameExpression(R"(name="([^"]*)\")",
                                                   QRegularExpression::CaseInsensitiveOption);
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        qsizetype headerStart = start + delimiter.size();
        // The delimiter followed by "--" closes the body.
        if (body.mid(headerStart, 2) == "--")
            break;
        if (body.mid(headerStart, 2) == "\r\n")
            headerStart += 2;
        const qsizetype next = body.indexOf(delimiter, headerStart);
        // A part with no delimiter after it is cut short and is not kept.
        if (next < 0)
            break;
        QByteArray part = body.mid(headerStart, next - headerStart);
        // The line end before a delimiter belongs to the delimiter, not to the part's content.
        if (part.endsWith("\r\n"))
            part.chop(2);
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QString headers = QString::fromUtf8(part.left(headerEnd));
            const QRegularExpressionMatch name = nameExpression.match(headers);
            // A part without a name is skipped, and a later part of the same name replaces the
            // earlier one.
            if (name.hasMatch())
                parts.insert(name.captured(1), text(part.mid(headerEnd + 4)));
        }
        start = next;
    }
    return parts;
}
