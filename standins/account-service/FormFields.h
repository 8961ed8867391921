#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The "key=value&key=value" fields of a query or of a form body, kept as the raw bytes that
// came over the wire, so that each endpoint decodes a value the way its callers encode it:
// most values are percent-escaped; the mail and feedback fields carry only "%26" and "%3D";
// listing, size and delete paths also carry the "plus_encode_mac" family of placeholders.
// A "+" is never read as a blank: the callers escape blanks as "%20" and send "+" as itself.
class FormFields {
public:
    FormFields() = default;
    // Splits at every "&" and each field at its first "="; empty fields are skipped.
    static FormFields parse(const QByteArray& encoded);

    bool contains(const QByteArray& key) const;
    // The raw value of the first field of that name.
    std::optional<QByteArray> raw(const QByteArray& key) const;
    QList<QPair<QByteArray, QByteArray>> pairs() const { return mPairs; }

    // "%XX" with two hex digits becomes that byte; anything else stays as it is; the bytes are
    // read as UTF-8.
    static QString percentDecoded(const QByteArray& raw);
    // A value of a form body (application/x-www-form-urlencoded) as a form decoder reads it:
    // "+" is a blank, then percentDecoded().
    static QString formDecoded(const QByteArray& raw);
    // A path parameter: percent-decoded, then "plus_encode_mac", "and_encode_mac" and
    // "star_encode_mac" turned back into "+", "&" and "*".
    static QString macPathDecoded(const QByteArray& raw);

private:
    QList<QPair<QByteArray, QByteArray>> mPairs;
};
